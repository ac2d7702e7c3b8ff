// SPDX-License-Identifier: MIT
#include "app/KeyMap.h"

#include <allegro.h>
#include <gtest/gtest.h>

// Looks browser key codes up with webKeyOf and compares the scancode and ASCII value it returns,
// where keys that type no character give ASCII 0 and unmapped codes give scancode 0.
TEST(KeyMap, TheGamesKeysByTheirPlace) {
    struct Case {
        const char* code;
        int scancode;
        int ascii;
    } cases[] = {
        {"KeyA", KEY_A, 'a'},   {"KeyZ", KEY_Z, 'z'},         {"KeyP", KEY_P, 'p'},
        {"Digit0", KEY_0, '0'}, {"Digit7", KEY_7, '7'},       {"Numpad8", KEY_8_PAD, '8'},
        {"ArrowUp", KEY_UP, 0}, {"ArrowRight", KEY_RIGHT, 0}, {"Space", KEY_SPACE, ' '},
        {"Tab", KEY_TAB, 0},    {"Pause", KEY_PAUSE, 0},      {"AltLeft", KEY_ALT, 0},
    };
    for (const Case& c : cases) {
        const WebKey key = webKeyOf(c.code);
        EXPECT_EQ(key.scancode, c.scancode) << c.code;
        EXPECT_EQ(key.ascii, c.ascii) << c.code;
    }
}

TEST(KeyMap, EscapeAndKeysTheGameDoesNotUseStayWithTheBrowser) {
    // Near misses matter here: a prefix with nothing or too much after it, or in the wrong case,
    // must not match.
    for (const char* code : {"Escape", "Enter", "F5", "KeyAA", "Key", "Digit", "Numpad10", "keya",
                             "NumpadAdd", "ShiftLeft", ""})
        EXPECT_EQ(webKeyOf(code).scancode, 0) << code;
}
