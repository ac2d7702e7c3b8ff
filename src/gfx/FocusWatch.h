// SPDX-License-Identifier: MIT
// Notices the window losing the input focus, for the pause of a live game.
//
// GmGfx installs the watch once the display is open: Allegro's SWITCH_OUT
// display-switch callback (it runs on Allegro's own thread) sets a flag that
// the play control (src/app/PlayControl) takes once a frame. The display
// keeps its SWITCH_BACKGROUND mode, so the program goes on running and
// decides itself what losing the focus means.
#pragma once

// Installs the callback; false when the display's switch mode has none.
bool watchFocus();
// True once for every loss of focus since the last call.
bool takeFocusLost();
// What the callback does; tests call it to stand in for the window system.
void noteFocusLost();
