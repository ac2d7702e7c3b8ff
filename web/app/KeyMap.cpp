// SPDX-License-Identifier: MIT
#include "app/KeyMap.h"

#include <allegro.h>

namespace {
struct Named {
    std::string_view code;
    int scancode;
};

constexpr Named kOthers[] = {
    {"ArrowUp", KEY_UP},       {"ArrowDown", KEY_DOWN}, {"ArrowLeft", KEY_LEFT},
    {"ArrowRight", KEY_RIGHT}, {"Space", KEY_SPACE},    {"Tab", KEY_TAB},
    {"Pause", KEY_PAUSE},      {"AltLeft", KEY_ALT},    {"AltRight", KEY_ALTGR},
};

// Exactly one character must follow the prefix, so "NumpadEnter" is no digit. The size test comes
// first and keeps back() off an empty code.
bool endsInOneOf(std::string_view code, std::string_view prefix, char first, char last) {
    return code.size() == prefix.size() + 1 && code.substr(0, prefix.size()) == prefix &&
           code.back() >= first && code.back() <= last;
}
} // namespace

WebKey webKeyOf(std::string_view code) {
    // "KeyC" gives 'C' - 'A' = 2, hence KEY_A + 2 and the lower-case 'c'; this relies on Allegro
    // numbering its letter keys in order.
    if (endsInOneOf(code, "Key", 'A', 'Z'))
        return {KEY_A + (code.back() - 'A'), 'a' + (code.back() - 'A')};
    if (endsInOneOf(code, "Digit", '0', '9')) return {KEY_0 + (code.back() - '0'), code.back()};
    if (endsInOneOf(code, "Numpad", '0', '9'))
        return {KEY_0_PAD + (code.back() - '0'), code.back()};
    // Space alone among these carries a character; the rest pass 0.
    for (const Named& named : kOthers)
        if (named.code == code) return {named.scancode, named.scancode == KEY_SPACE ? ' ' : 0};
    // Scancode 0 makes qb_key return 0, leaving the key to the browser.
    return {};
}
