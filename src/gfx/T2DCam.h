// SPDX-License-Identifier: MIT
// The camera: which part of the world the back buffer shows. Its position
// lands on the back-buffer pixel (originX, originY), the centre of the visible
// image; angle and scale turn and zoom about it.
//
// GmMain creates it at start-up (it is never in the task list) and calls
// update once per pass, after the tasks' updates and before drawing. Every
// draw receives it; GmTask::screenX/Y and T2DPoly::draw read its fields.
#pragma once

#include "gfx/T2DPoly.h"

class T2DCam : public T2DPoly {
  public:
    static T2DCam* createN(GmMain* owner);

    explicit T2DCam(GmMain* owner);

    // Follows the player: fixed at the world's horizontal centre and trailing
    // its height, or centred on it and zoomed by the mouse wheel with the free
    // camera. Without a player or input devices the camera stays put.
    void update() override;
    void hashState(StateHasher& hasher) const override;

    // One step of following a player at (px, py) moving vy down per frame:
    // x = 160.0 and y = py - vy (one frame behind); with the free camera the
    // scale follows the mouse wheel and the camera sits on the player.
    void follow(fixed px, fixed py, fixed vy);

    // The free camera's zoom for a wheel position: 1.0 plus 1/20 per step.
    static fixed wheelZoom(int wheel);

    int originX;
    int originY;
};
