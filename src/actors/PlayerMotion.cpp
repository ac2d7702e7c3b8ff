// SPDX-License-Identifier: MIT
#include "actors/PlayerMotion.h"

#include "actors/TPlayer.h"
#include "core/FixedWrap.h"

#include <cstdlib>

namespace {
constexpr fixed kMaxSpeed = 3 << 15;        // 1.5
constexpr fixed kStep = 1 << 14;            // 0.25
constexpr fixed kFriction = 0xF333;         // 0.95
constexpr fixed kGravity = 1 << 13;         // 0.125
constexpr fixed kMaxChargingFall = 9 << 14; // 2.25
// The wrap comes 768 pixels before a 16.16 fixed would overflow at 32768.
constexpr fixed kWrapHeight = 32000 << 16;
constexpr fixed kFieldWidth = 320 << 16;
constexpr int kRiseFrames = 24; // a rise runs while jumpTimer is 1..23

fixed clampSpeed(fixed v, fixed limit) {
    return v < -limit ? -limit : (v > limit ? limit : v);
}
} // namespace

// Leaves vy alone: the rise itself comes from the next step(), and only if the jump button is
// still held then. Left wins when both directions are held.
void PlayerMotion::startJump(int held) {
    jumpTimer = 1;
    if (held & TPlayer::MOVE_LEFT)
        vx = -kMaxSpeed;
    else if (held & TPlayer::MOVE_RIGHT)
        vx = kMaxSpeed;
}

void PlayerMotion::step(int held) {
    const bool charging = held & TPlayer::HOLD_CHARGE;

    bool friction = !(held & (TPlayer::MOVE_LEFT | TPlayer::MOVE_RIGHT));
    if (held & TPlayer::MOVE_LEFT) {
        vx -= kStep;
        // Still moving right after a push left means the player is turning round, so friction
        // helps the push: 1.0 becomes 0.75, then about 0.71.
        if (vx > 0) friction = true;
    }
    if (held & TPlayer::MOVE_RIGHT) {
        vx += kStep;
        if (vx < 0) friction = true;
    }
    // Multiplying by 0.95 alone would leave a long creep, so speeds under 0.25 become zero.
    if (friction) vx = std::abs(vx) < kStep ? 0 : fixmul(vx, kFriction);
    vx = clampSpeed(vx, kMaxSpeed);

    // A full rise lasts 23 frames at 1.5 pixels, 34.5 in all. Letting go sets the timer to 24, so
    // pressing again cannot resume the rise without startJump().
    if ((held & TPlayer::HOLD_JUMP) && jumpTimer > 0 && jumpTimer < kRiseFrames) {
        vy = -kMaxSpeed;
        ++jumpTimer;
    } else {
        vy += kGravity;
        jumpTimer = kRiseFrames;
    }

    if (charging) {
        // Charging all but stops sideways motion and speeds up the fall.
        vx = vx * 35 / 50;
        if (vy < -kMaxSpeed)
            vy = -kMaxSpeed;
        else if (vy > 0)
            vy = vy >= kMaxChargingFall ? kMaxChargingFall : vy * 5 / 4;
    } else {
        // Also cuts a faster charged fall back to 1.5 in the first frame without charge.
        vy = clampSpeed(vy, kMaxSpeed);
    }

    x += vx;
    if (x < 0) {
        x = 0;
        vx = 0;
    } else if (x > kFieldWidth) {
        x = kFieldWidth;
        vx = 0;
    }
    // The field wraps vertically far below the start.
    if (wrapAdd(y, vy) >= kWrapHeight) {
        y = 0;
        vy = 0;
        // Zero lies outside 1..23, so a jump button still held does not start a new rise after the
        // wrap.
        jumpTimer = 0;
    } else {
        y = wrapAdd(y, vy);
    }
}
