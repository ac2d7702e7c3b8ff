// SPDX-License-Identifier: MIT
#include "drivers/WebGamepad.h"

#include "drivers/DriverRecord.h"

namespace {
constexpr int kGamepadId = AL_ID('W', 'E', 'B', 'J');
constexpr int kButtons = 4;
// Half way out counts as a push, as a digital stick reads.
constexpr int kPushed = 64;
int gX = 0, gY = 0, gButtons = 0;

// The digital flags come from the same position as the analogue value, so both can never be set at
// once: -64 sets d1, 64 sets d2, and 63 sets neither.
void setAxis(JOYSTICK_AXIS_INFO& axis, int pos) {
    axis.pos = pos;
    axis.d1 = pos <= -kPushed;
    axis.d2 = pos >= kPushed;
}

int gamepadInit() {
    num_joysticks = 1;
    JOYSTICK_INFO& pad = joy[0];
    pad.flags = JOYFLAG_ANALOGUE | JOYFLAG_SIGNED;
    pad.num_sticks = 1;
    pad.num_buttons = kButtons;
    pad.stick[0].flags = JOYFLAG_ANALOGUE | JOYFLAG_SIGNED;
    pad.stick[0].num_axis = 2;
    pad.stick[0].name = "Stick";
    pad.stick[0].axis[0].name = "X";
    pad.stick[0].axis[1].name = "Y";
    static const char* const names[kButtons] = {"A", "B", "X", "Y"};
    for (int i = 0; i < kButtons; ++i) pad.button[i].name = names[i];
    return 0;
}

// Copies the latest state that webGamepad stored. Nothing is queued, so a button pressed and
// released between two polls is not seen.
int gamepadPoll() {
    JOYSTICK_INFO& pad = joy[0];
    setAxis(pad.stick[0].axis[0], gX);
    setAxis(pad.stick[0].axis[1], gY);
    // Button i is bit i of the mask: 5 (binary 101) puts buttons 0 and 2 down.
    for (int i = 0; i < kButtons; ++i) pad.button[i].b = (gButtons >> i) & 1;
    return 0;
}

JOYSTICK_DRIVER gGamepad;
_DRIVER_INFO gList[2];

void fill() {
    nameDriver(gGamepad, kGamepadId, "Browser gamepad");
    gGamepad.init = gamepadInit;
    gGamepad.exit = exitNothing;
    gGamepad.poll = gamepadPoll;
    listOnly(gList, gGamepad);
}
const FillAtStart gFilled(fill);
} // namespace

_DRIVER_INFO* webGamepadDrivers() {
    return gList;
}

void webGamepad(int x, int y, int buttons) {
    // Clamped so that an axis never leaves Allegro's signed analogue range; 200 is stored as 128.
    gX = x < -128 ? -128 : x > 128 ? 128 : x;
    gY = y < -128 ? -128 : y > 128 ? 128 : y;
    gButtons = buttons;
}
