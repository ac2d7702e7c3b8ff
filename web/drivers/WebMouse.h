// SPDX-License-Identifier: MIT
// The browser's mouse for Allegro: only its buttons, which the game binds
// to Z, X and C (left, right, middle). The page reports the buttons held
// over the game's canvas; poll_mouse hands them to Allegro. Having a mouse
// also gives the game its W, A, S, D binding row, as on the desktop.
#pragma once

#include <allegro.h>

_DRIVER_INFO* webMouseDrivers();
// Allegro's button bits: 1 left, 2 right, 4 middle.
void webMouseButtons(int buttons);
