// SPDX-License-Identifier: MIT
// An enemy's shot: a small green arrow that flies straight for 241 frames
// and is then removed. Touching the player costs the player a life (on the
// player's side); the bullet only marks the spot with a burst and flies on.
//
// Enemies create it with speed 3.0. It carries the burst sequence of the
// arrows (without widening its box), but nothing ever requests it.
#pragma once

#include "actors/TArrow.h"

class TDBul : public TArrow {
  public:
    static TDBul* createN(GmMain* owner, fixed x, fixed y, fixed carrierVx, fixed carrierVy,
                          fixed angle, fixed speed);

    TDBul(GmMain* owner, fixed x, fixed y, fixed carrierVx, fixed carrierVy, fixed angle,
          fixed speed);

    // Touching the player leaves an outlined burst at the bullet.
    void collide(GmTask* other) override;
};
