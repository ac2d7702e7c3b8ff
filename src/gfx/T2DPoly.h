// SPDX-License-Identifier: MIT
// A task carrying a polygon of up to 16 corners, drawn filled or as a closed
// outline through the camera, turned by the task's angle and sized by its
// scale about its (x, y).
//
// Base of the bullets, bursts, player meter, background and camera. Derived
// classes set the corners in init and move the shape in update; draw may be
// called several times a frame with different outline and colour settings.
#pragma once

#include "core/GmTask.h"

struct FixedPoint {
    fixed x;
    fixed y;
};

class T2DPoly : public GmTask {
  public:
    static constexpr int kMaxVertices = 16;

    explicit T2DPoly(GmMain* owner);

    // Moves speed along the heading and sets a 32 x 32 box at scale 1.0.
    void update() override;
    void hashState(StateHasher& hasher) const override;
    void draw(BITMAP* target, T2DCam* camera) override;

    FixedPoint vertices[kMaxVertices];
    int numVertices;
    int outline;
    int color;
    fixed speed;
};
