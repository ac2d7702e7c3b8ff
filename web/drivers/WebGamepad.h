// SPDX-License-Identifier: MIT
// The browser's gamepad as Allegro's first joystick: one stick of two axes
// and four buttons, the shape the game's joystick binding reads (stick 0
// moves, buttons 0 to 2 are Z, X and C). The joystick is always there, so
// the game sets up its binding at start-up; browsers only show a gamepad
// once one of its buttons has been pressed, and until then the stick rests
// and no button is down.
//
// The page reads the Gamepad API once a frame and passes the first pad's
// state in (webGamepad); poll_joystick hands it to the game.
#pragma once

#include <allegro.h>

_DRIVER_INFO* webGamepadDrivers();
// x and y from -128 (left, up) to 128; buttons: bit n is button n.
void webGamepad(int x, int y, int buttons);
