// SPDX-License-Identifier: MIT
// The character the user steers: falls under gravity, moves left and right,
// rises while the jump button is held (also in mid-air), charges a shot while
// a fire button is held and releases an exploding arrow (TPBul) when a full
// charge is let go. Three lives, shown as dots circling it; an enemy bullet
// (TDBul) costs one and leaves it blinking and untouchable for 181 frames;
// with the last life gone it marks itself dead, which ends the game.
//
// The stage creates one per game, adds it to the task list and makes its
// KeyListener side the receiver of button events. The camera follows y - vy,
// the enemies home in on (x, y), the player meter shows charge.
#pragma once

#include "core/GmTask.h"
#include "input/KeyListener.h"

class TPlayer : public GmTask, public KeyListener {
  public:
    static constexpr int kCellCount = 30;
    // Button bits.
    static constexpr int MOVE_RIGHT = 1;
    static constexpr int MOVE_LEFT = 2;
    static constexpr int HOLD_JUMP = 4;
    static constexpr int HOLD_CHARGE = 8;
    static constexpr int AIM_UP = 16;
    static constexpr int AIM_DOWN = 32;

    // Constructs and runs init; null when init fails.
    static TPlayer* createN(GmMain* owner);

    explicit TPlayer(GmMain* owner);
    // Leaves the receiver seat, marks the meter dead, frees the cells.
    ~TPlayer() override;

    // Cuts the 30 cells and adds the charge meter. 0; -1 without a sheet or
    // when a cell cannot be cut; -4 when the meter cannot be made or added.
    int init() override;
    void update() override;
    void hashState(StateHasher& hasher) const override;
    void draw(BITMAP* target, T2DCam* camera) override;
    void collide(GmTask* other) override;

    void keyDown(int code) override;
    void keyUp(int code) override;

    BITMAP* cells[kCellCount];
    int age;
    fixed vx;
    fixed vy;
    int jumpTimer;
    int hitState;
    int hitTimer;
    fixed shotAngle;
    int lives;
    fixed charge;
    int buttons;
    int spriteIndex;

  private:
    // One frame of motion, cell choice, aim, life check and charge.
    void move();
    void chooseCell(int held, bool charging);
    void aimShot(int held);
    // The motion side of a jump press.
    void startJump();
};
