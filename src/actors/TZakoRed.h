// SPDX-License-Identifier: MIT
// The enemy. It materialises for 30 frames (a flashing bar, untouchable),
// then homes in on the player with a slightly random push and, every so
// often, shows a shrinking charge circle and fires an enemy bullet (TDBul),
// sideways or aimed. One of three behaviours is drawn at birth. One hit by a
// player bullet destroys it for 100 points; more than 500 pixels above or
// below the player it is dropped silently.
//
// The stage creates enemies at its spawn times. Random numbers come only from
// stream 0: one in the constructor, one in init, one per alive frame with a
// player present, so that a replay reproduces every enemy.
#pragma once

#include "core/GmTask.h"

class TZakoRed : public GmTask {
  public:
    static constexpr int kCellCount = 4;

    // Constructs (drawing the kind) and runs init; null when init fails.
    static TZakoRed* createN(GmMain* owner, fixed x, fixed y);

    TZakoRed(GmMain* owner, fixed x, fixed y);
    ~TZakoRed() override;

    // Cuts the four cells of the kind's row and draws the materialising
    // cell. 0, or -1 when a cell cannot be cut.
    int init() override;

    // The speed change of one alive frame towards a player at (px, py):
    // random is the frame's draw from stream 0. Updates vx and vy within
    // their limits and returns the sideways push, whose sign picks the cell.
    // Also used to foresee an enemy's path without touching the streams.
    static fixed steerSpeeds(fixed accel, int age, int random, fixed x, fixed y, fixed px, fixed py,
                             fixed& vx, fixed& vy);
    void update() override;
    void hashState(StateHasher& hasher) const override;
    void draw(BITMAP* target, T2DCam* camera) override;
    void collide(GmTask* other) override;

    int age;
    fixed vx;
    fixed vy;
    int hp;
    int fireCountdown;
    int kind;
    int firePeriod;
    int fireDelay;
    int aimSideways;
    fixed accel;
    int active;
    int frame;
    BITMAP* cells[kCellCount];

  private:
    // One alive frame with a player at (px, py): one random draw, the push
    // towards the player, speed limits and the cell of the push's side.
    void steer(fixed px, fixed py);
    // Starts the countdown at the trigger frame and fires when it runs out.
    void aimAndFire(fixed px, fixed py);
    // A player's arrow touched it: a burst, a point of damage, and at none
    // left the score, the pieces, the sound and its end.
    __attribute__((noinline)) void hitByArrow();
};
