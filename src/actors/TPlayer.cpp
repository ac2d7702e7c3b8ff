// SPDX-License-Identifier: MIT
#include "actors/TPlayer.h"

#include "core/FixedWrap.h"
#include "core/StateHasher.h"

#include "actors/ActorSupport.h"
#include "actors/PlayerMotion.h"
#include "actors/TDBul.h"
#include "actors/TPBul.h"
#include "actors/TShilu.h"
#include "core/GmMain.h"
#include "input/GmInput.h"
#include "stage/TPlayerMeter.h"

namespace {
constexpr int kShotSound = 0;
constexpr int kJumpSound = 1;
constexpr int kHitSound = 3;

constexpr fixed kFullCharge = 1000 << 16;
constexpr fixed kChargePerFrame = 100 << 16;
constexpr fixed kShotSpeed = 12 << 16;
constexpr int kUntouchable = 180; // frames of the hit state after its first

// Cell index = row * 10 + facing * 5 + pose.
constexpr int kFacingLeft = 5;
constexpr int kPoseRising = 0;
constexpr int kPoseFalling = 1;
constexpr int kPoseCharging = 3;
constexpr int kRowUp = 0;
constexpr int kRowLevel = 10;
constexpr int kRowDown = 20;
constexpr int kStartCell = 8;

bool facesLeft(int cellIndex) {
    return cellIndex % 10 >= kFacingLeft;
}
} // namespace

TPlayer* TPlayer::createN(GmMain* owner) {
    return makeTask<TPlayer>(owner);
}

TPlayer::TPlayer(GmMain* owner_)
    : GmTask(owner_), cells{}, age(0), vx(0), vy(0), jumpTimer(0), hitState(0), hitTimer(0),
      shotAngle(0), lives(3), charge(0), buttons(0), spriteIndex(0) {
    x = itofix(160);
    y = itofix(-32000);
    priority = 1000;
    w = h = itofix(12);
    declareCollisions(kPlayerKind, kEnemyArrowKind);
}

TPlayer::~TPlayer() {
    if (owner) {
        if (owner->input) owner->input->removeListener(this);
        if (GmTask* meter = owner->findTask<TPlayerMeter>()) meter->dead = -1;
    }
    releaseCells(cells, kCellCount);
}

int TPlayer::init() {
    // Three rows of ten 16 x 16 cells below the sheet's top strip.
    if (cutCells(owner, cells, kCellCount, 16, 0, 16, 10) != 0) return -1;
    sprite = cells[kStartCell];
    TPlayerMeter* meter = TPlayerMeter::createN(owner);
    if (!meter || !adoptTask(owner, meter)) return -4;
    return 0;
}

void TPlayer::keyDown(int code) {
    switch (code) {
    case KEY_LEFT:
        buttons |= MOVE_LEFT;
        break;
    case KEY_RIGHT:
        buttons |= MOVE_RIGHT;
        break;
    case KEY_UP:
        buttons |= AIM_UP;
        break;
    case KEY_DOWN:
        buttons |= AIM_DOWN;
        break;
    case KEY_Z:
    case KEY_C:
        buttons |= HOLD_CHARGE;
        break;
    case KEY_X:
        // Jumping abandons a charge: letting go of fire later shoots nothing.
        buttons = (buttons & ~HOLD_CHARGE) | HOLD_JUMP;
        TShilu::addBurst(owner, x, y, makecol(255, 255, 255), 1, itofix(1));
        playEffect(owner, kJumpSound);
        startJump();
        break;
    default:
        break;
    }
}

void TPlayer::keyUp(int code) {
    switch (code) {
    case KEY_LEFT:
        buttons &= ~MOVE_LEFT;
        break;
    case KEY_RIGHT:
        buttons &= ~MOVE_RIGHT;
        break;
    case KEY_UP:
        buttons &= ~AIM_UP;
        break;
    case KEY_DOWN:
        buttons &= ~AIM_DOWN;
        break;
    case KEY_X:
        buttons &= ~HOLD_JUMP;
        break;
    case KEY_Z:
    case KEY_C:
        if ((buttons & HOLD_CHARGE) && charge >= kFullCharge) {
            // The arrow carries the player's speed of this moment.
            adoptTask(owner, TPBul::createN(owner, x, y, vx, vy, shotAngle, kShotSpeed));
            playEffect(owner, kShotSound);
        }
        buttons &= ~HOLD_CHARGE;
        break;
    default:
        break;
    }
}

void TPlayer::update() {
    ++age;
    if (hitState == 0) move();
    if (hitState == 1) {
        move();
        ++hitTimer;
        if (hitTimer == 1) {
            w = 0;
            TShilu::addBursts(16, owner, x, y, makecol(220, 240, 240), 0, itofix(3));
        }
        if (hitTimer > kUntouchable) {
            w = h;
            hitState = 0;
            hitTimer = 0;
        }
    }
}

void TPlayer::move() {
    // Buttons change only between frames, at the input poll.
    const int held = buttons;
    const bool charging = held & HOLD_CHARGE;

    PlayerMotion motion{x, y, vx, vy, jumpTimer};
    motion.step(held);
    x = motion.x;
    y = motion.y;
    vx = motion.vx;
    vy = motion.vy;
    jumpTimer = motion.jumpTimer;

    chooseCell(held, charging);
    aimShot(held);
    if (lives <= 0) dead = -1;

    if (charging)
        charge = charge + kChargePerFrame > kFullCharge ? kFullCharge : charge + kChargePerFrame;
    else if (charge == kFullCharge)
        charge = 127; // raw: the released pose then shows for 8 frames
    else
        charge >>= 1;
}

void TPlayer::startJump() {
    PlayerMotion motion{x, y, vx, vy, jumpTimer};
    motion.startJump(buttons);
    vx = motion.vx;
    jumpTimer = motion.jumpTimer;
}

void TPlayer::chooseCell(int held, bool charging) {
    int pose = kPoseFalling + ((age >> 2) & 1);
    if (vy < 0)
        pose = kPoseRising;
    else if (charging)
        pose = kPoseCharging;
    // Standing still, it goes on facing the way it last faced.
    const bool left = vx < 0 || (vx == 0 && facesLeft(spriteIndex));
    const int row = (held & AIM_UP) ? kRowUp : ((held & AIM_DOWN) ? kRowDown : kRowLevel);
    const int index = row + (left ? kFacingLeft : 0) + pose;
    if (charging || charge <= 0) {
        spriteIndex = index;
        sprite = cells[index];
    } else {
        // While the charge runs down after a release: the released pose
        // next to the charging pose of the last charging frame.
        sprite = cells[spriteIndex + 1];
    }
}

void TPlayer::aimShot(int held) {
    if (!facesLeft(spriteIndex)) {
        shotAngle = 0;
        if (held & AIM_UP) shotAngle = itofix(-32);
        if (held & AIM_DOWN) shotAngle += itofix(32);
    } else {
        shotAngle = itofix(128);
        if (held & AIM_UP) shotAngle = itofix(160);
        if (held & AIM_DOWN) shotAngle -= itofix(32);
    }
}

void TPlayer::collide(GmTask* other) {
    if (!isExactly<TDBul>(other)) return;
    TShilu::addBurst(owner, x, y, makecol(255, 255, 128), 0, itofix(4));
    playEffect(owner, kHitSound);
    --lives;
    hitState = 1;
    // The collision pass skips a zero-width box: one hit per pass at most.
    w = 0;
}

void TPlayer::draw(BITMAP* target, T2DCam* camera) {
    if (!target || !camera) return;
    const int sx = fixToPixel(screenX(camera));
    const int sy = fixToPixel(screenY(camera));
    const int dotColor = makecol(140, 150, 140);
    const unsigned frames = static_cast<unsigned>(age);
    for (int i = 0; i < lives; ++i) {
        // Each dot circles at its own radius and speed and trails the motion.
        // The angle wraps at a full turn, so unsigned wrap-around is harmless.
        const unsigned turns = (frames >> i) + 2u * static_cast<unsigned>(i + 1) * frames;
        const fixed a = oneTurn(static_cast<fixed>(turns << 16));
        const int r = 14 + 3 * i;
        const fixed dx = r * fixcos(a) - 3 * i * vx;
        const fixed dy = r * fixsin(a) - 3 * i * vy;
        circlefill(target, sx + fixToPixel(dx), sy + fixToPixel(dy), 2, dotColor);
    }
    const bool blinkedOut = hitState == 1 && (age & 1);
    if (!blinkedOut) GmTask::draw(target, camera);
}

void TPlayer::hashState(StateHasher& hasher) const {
    GmTask::hashState(hasher);
    hasher.addAll(age, vx, vy, jumpTimer, hitState, hitTimer, shotAngle, lives, charge, buttons,
                  spriteIndex);
}
