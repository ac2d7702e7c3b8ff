// SPDX-License-Identifier: MIT
// The browser's Allegro platform: a system driver of our own, found by
// allegro_init() ahead of Allegro's own list, which hands Allegro the
// browser's drivers (graphics, timer, keyboard, mouse, joystick, sound) and
// does nothing that needs a thread, a window system or a console.
//
// - Graphics: one windowed mode whose screen is a 32-bit memory bitmap; the
//   page copies it to its canvas (webScreen) after each frame. It reports no
//   refresh rate, so the game paces by its clock, which the page moves on.
// - Timer: Allegro's own queue of timer callbacks, advanced by webTick; the
//   page calls it once per frame it runs, so the game's 16 ms clock counts
//   frames, as it does on a display that shows every frame.
// - Display switching: SWITCH_BACKGROUND is accepted, and webFocusLost runs
//   Allegro's SWITCH_OUT callbacks, as a window losing the focus does.
// - Mutexes: the page runs on one thread; they exist and do nothing.
//
// The page's entry (web/app) calls these; Allegro calls the drivers.
#pragma once

#include <allegro.h>

// The screen while the graphics mode is set, else null.
BITMAP* webScreen();
// Moves Allegro's timers on by one 16 ms tick.
void webTick();
// The page lost the input focus.
void webFocusLost();
