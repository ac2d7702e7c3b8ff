// SPDX-License-Identifier: MIT
// The player's shot: a grey arrow with a black rim that flies straight for 65
// frames or until it touches an enemy, then bursts into a spinning star. The
// burst's box stays live and grows with the star (40 * scale wide, 16 high):
// every enemy it reaches is destroyed on the enemy's side of the collision.
//
// The player creates one when a full charge is released, with speed 12.0.
#pragma once

#include "actors/TArrow.h"

class TPBul : public TArrow {
  public:
    static TPBul* createN(GmMain* owner, fixed x, fixed y, fixed carrierVx, fixed carrierVy,
                          fixed angle, fixed speed);

    TPBul(GmMain* owner, fixed x, fixed y, fixed carrierVx, fixed carrierVy, fixed angle,
          fixed speed);

    // Filled in its colour, and while flying once more as a black outline.
    void draw(BITMAP* target, T2DCam* camera) override;
    // Touching an enemy while flying requests the burst.
    void collide(GmTask* other) override;
};
