// SPDX-License-Identifier: MIT
// The charge of the player's shot as a pie over the player: a disc of radius
// 16 that fills counter-clockwise from twelve o'clock as the charge grows
// from 0 to 1000.0, light grey while charging and dark when full. Nothing is
// drawn while the charge rounds to 2 or less.
//
// The player creates and adds it in its init and marks it dead in its
// destructor. Each frame the meter looks the player up by itself and copies
// its position and charge; it is updated before the player, so it shows the
// previous frame's values. Without a player it keeps its place and shape.
#pragma once

#include "gfx/T2DPoly.h"

class TPlayerMeter : public T2DPoly {
  public:
    // Never fails but for memory.
    static TPlayerMeter* createN(GmMain* owner);

    explicit TPlayerMeter(GmMain* owner);

    // Sixteen corners: the centre and fifteen on the arc. Always 0.
    int init() override;
    void update() override;
    void hashState(StateHasher& hasher) const override;
    // The filled pie, then its outline.
    void draw(BITMAP* target, T2DCam* camera) override;

    // Corner 0 is the centre; corners 1.. run from straight up counter-
    // clockwise over charge / 1000.0 of a turn.
    void buildShape();

    int frameCount;
    fixed charge;
};
