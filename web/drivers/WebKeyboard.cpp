// SPDX-License-Identifier: MIT
#include "drivers/WebKeyboard.h"

#include "drivers/DriverRecord.h"

#include <allegro/internal/aintern.h>

namespace {
constexpr int kKeyboardId = AL_ID('W', 'E', 'B', 'K');
KEYBOARD_DRIVER gKeyboard;
_DRIVER_INFO gList[2];

void fill() {
    nameDriver(gKeyboard, kKeyboardId, "Browser keyboard");
    gKeyboard.autorepeat = TRUE;
    gKeyboard.init = initNothing;
    gKeyboard.exit = exitNothing;
    listOnly(gList, gKeyboard);
}
const FillAtStart gFilled(fill);
} // namespace

_DRIVER_INFO* webKeyboardDrivers() {
    return gList;
}

// Key indices run from 1 to KEY_MAX - 1; others are dropped, since Allegro uses the index to
// address its key table.
void webKey(int scancode, bool down, int ascii) {
    // Before install_keyboard Allegro has nowhere to put the event.
    if (!keyboard_driver || scancode <= 0 || scancode >= KEY_MAX) return;
    // Allegro takes the character first and the index second, the reverse of this function's
    // order. A release ignores ascii.
    if (down)
        _handle_key_press(ascii, scancode);
    else
        _handle_key_release(scancode);
}
