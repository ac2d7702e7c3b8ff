// SPDX-License-Identifier: MIT
#include "drivers/WebMouse.h"

#include "drivers/DriverRecord.h"

#include <allegro/internal/aintern.h>

namespace {
constexpr int kMouseId = AL_ID('W', 'E', 'B', 'M');
constexpr int kButtons = 3;
int gHeld = 0;
MOUSE_DRIVER gMouse;
_DRIVER_INFO gList[2];

// Allegro takes a mouse driver's init result as its number of buttons, so this is not a plain
// success code.
int mouseInit() {
    return kButtons;
}
// Takes the buttons as the page last saw them.
void mousePoll() {
    _mouse_b = gHeld;
}

void fill() {
    nameDriver(gMouse, kMouseId, "Browser mouse");
    gMouse.init = mouseInit;
    gMouse.exit = exitNothing;
    gMouse.poll = mousePoll;
    listOnly(gList, gMouse);
}
const FillAtStart gFilled(fill);
} // namespace

_DRIVER_INFO* webMouseDrivers() {
    return gList;
}

// Keeps the three button bits: 9 (binary 1001) is stored as 1. The value waits here until
// mousePoll copies it.
void webMouseButtons(int buttons) {
    gHeld = buttons & 7;
}
