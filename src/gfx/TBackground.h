// SPDX-License-Identifier: MIT
// The play field's backdrop: sixteen long diagonal lines and thirty boxes in
// dark red that scroll against the camera (the boxes in four layers moving at
// different rates), followed by GmGfx's glow filter over the back buffer.
//
// The stage creates one when play begins and adds it to the task list; with
// priority 9000 it is drawn first. It never collides.
#pragma once

#include "gfx/T2DPoly.h"

class TBackground : public T2DPoly {
  public:
    static constexpr int kLineCount = 16;
    static constexpr int kBoxCount = 30;

    static TBackground* createN(GmMain* owner);

    explicit TBackground(GmMain* owner);

    // Sets the sixteen line rows 0, 7, -14, 21, ... 105. Always succeeds.
    int init() override;
    // Moves the rows (odd ones down by 2, even ones up by 1) and wraps them.
    void update() override;
    void hashState(StateHasher& hasher) const override;
    // Lines and boxes in back-buffer coordinates, then the glow filter.
    void draw(BITMAP* target, T2DCam* camera) override;

    // Line row i (a whole back-buffer row before the camera offset). The rows
    // live in the inherited corner storage, two to a corner: x then y.
    int& lineRow(int i) { return i & 1 ? vertices[i >> 1].y : vertices[i >> 1].x; }

    int frameCount;
};
