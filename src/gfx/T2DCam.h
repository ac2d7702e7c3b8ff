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

    int originX;
    int originY;
};
