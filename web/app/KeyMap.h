// SPDX-License-Identifier: MIT
// Which browser keys the game hears, as Allegro key indices: the letters and
// digits (the buttons, their binding string, P, F, Q), the keypad's digits,
// the arrows, Space, Tab, Pause and Alt. Keys are named by their
// KeyboardEvent.code, which names the key's place, not what it types, as
// Allegro's key indices do.
//
// Esc is not among them: natively it ends the program, and a page has no
// program to end (the browser keeps it for leaving full screen). The page
// lets every key the game does not hear through to the browser, and keeps
// the others from it (Tab would move the focus, Space and the arrows scroll).
#pragma once

#include <string_view>

struct WebKey {
    int scancode = 0; // 0: the game does not hear this key
    int ascii = 0;    // the character Allegro's key buffer gets, or 0
};

WebKey webKeyOf(std::string_view code);
