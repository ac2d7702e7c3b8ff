// SPDX-License-Identifier: MIT
// The player's motion in one frame: sideways push and friction, the rise and
// gravity, the charging slow-down, the walls and the vertical wrap. It is a
// pure function of the motion state and the held button bits, so the player
// (TPlayer::move) and anything that wants to know where the player will be
// (the replay runner's pilot) run the very same arithmetic.
#pragma once

#include <allegro.h>

struct PlayerMotion {
    fixed x = 0;
    fixed y = 0;
    fixed vx = 0;
    fixed vy = 0;
    int jumpTimer = 0; // 1..23 while a rise runs, 24 when none does, 0 after a wrap

    // One frame with the button bits of TPlayer held.
    void step(int held);
    // What a press of the jump button does to the motion at once: the rise
    // restarts, and a held direction sets full sideways speed.
    void startJump(int held);
};
