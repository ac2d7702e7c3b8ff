// SPDX-License-Identifier: MIT
// One piece of a burst: a small square that shoots off in a random direction
// at a random speed, falls, spins, shrinks by a tenth each frame and is gone
// after 79 frames. It never collides (its box stays 0 x 0).
//
// Actors mark jumps, hits and kills with one or several pieces through
// addBurst and addBursts. Each piece draws two numbers from random stream 0
// in its constructor, direction first, so a replay reproduces every piece.
#pragma once

#include "gfx/T2DPoly.h"

class TShilu : public T2DPoly {
  public:
    // Constructs (drawing direction and speed) and sets the square.
    static TShilu* createN(GmMain* owner, fixed x, fixed y, int color, int outline, fixed scale);
    // Makes one piece at (x, y) and adds it to owner's list; a piece that
    // cannot be made or that the list refuses is simply missing.
    static void addBurst(GmMain* owner, fixed x, fixed y, int color, int outline, fixed scale);
    // addBurst count times.
    static void addBursts(int count, GmMain* owner, fixed x, fixed y, int color, int outline,
                          fixed scale);

    TShilu(GmMain* owner, fixed x, fixed y, int color, int outline, fixed scale);

    // The square of 5 x 5 pixels at scale 1.0. Always 0.
    int init() override;
    void update() override;
    void hashState(StateHasher& hasher) const override;

    int age;
    fixed vx;
    fixed vy;
};
