// SPDX-License-Identifier: MIT
// The browser's keyboard for Allegro: the page's key events (mapped to
// Allegro key indices by web/app/KeyMap) go into Allegro's own key state and
// key buffer, which the game reads after poll_keyboard as it does natively.
// The driver has no poll method, so Allegro keeps the events until the
// game's next poll: a key keeps one state for a whole pass.
//
// The browser repeats held keys itself; the page passes on the first press
// only, and the driver declares that it repeats, so that Allegro adds no
// repeat timer of its own.
#pragma once

#include <allegro.h>

_DRIVER_INFO* webKeyboardDrivers();
// A key went down or up; ascii is the character it types, or 0.
void webKey(int scancode, bool down, int ascii);
