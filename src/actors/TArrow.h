// SPDX-License-Identifier: MIT
// What the player's bullet (TPBul) and the enemy's bullet (TDBul) have in
// common: an arrow-shaped polygon that flies straight along its angle at its
// speed, plus the speed its shooter had when it fired, and the burst that
// turns it into a spinning star which swells, holds and shrinks away.
//
// burstStep is 0 while flying, 1 once a burst is requested, 2..35 during the
// 34 frames of the burst; the bullet is dead after them. The subclass says
// how long the flight lasts, whether it ends in a burst or in removal, and
// whether the collision box grows with the star.
#pragma once

#include "gfx/T2DPoly.h"

class TArrow : public T2DPoly {
  public:
    struct Kind {
        fixed boxSize;        // w and h at the start
        int flightFrames;     // the flight ends in the update after these
        bool burstsWhenSpent; // the end of the flight requests the burst (else: dead)
        bool burstWidensBox;  // during the burst the box is 40 * scale wide
    };

    TArrow(GmMain* owner, fixed x, fixed y, fixed carrierVx, fixed carrierVy, fixed angle,
           fixed speed, const Kind& kind, int color);

    // The arrow shape, pointing along +x at angle 0. Always 0.
    int init() override;
    // One frame of flight or of the burst.
    void update() override;
    void hashState(StateHasher& hasher) const override;

    int age;
    int burstStep;
    fixed carrierVx;
    fixed carrierVy;

  private:
    // One frame of the burst (burstStep 1 or more).
    void burstFrame();

    Kind kind;
};
