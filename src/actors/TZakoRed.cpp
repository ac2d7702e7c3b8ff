// SPDX-License-Identifier: MIT
#include "actors/TZakoRed.h"

#include "core/StateHasher.h"

#include "actors/ActorSupport.h"
#include "actors/TDBul.h"
#include "actors/TPBul.h"
#include "actors/TShilu.h"
#include "core/GmMain.h"
#include "core/GmSettings.h"
#include "core/Random.h"
#include "core/FixedWrap.h"

#include <cstdlib>

namespace {
constexpr int kMaterialiseFrames = 30;
constexpr int kShotSound = 0;
constexpr int kDestroyedSound = 2;
constexpr int kPointsPerKill = 100;

struct Behaviour {
    int firePeriod;
    int fireDelay;
    int aimSideways;
    fixed accel;
};
// Kind 1 accelerates by 1/256 only (raw 256): it hangs where it appeared.
constexpr Behaviour kBehaviours[3] = {
    {160, 100, 1, 2 << 16},
    {32, 30, 1, 256},
    {220, 100, 0, 1 << 16},
};

fixed clampFixed(fixed v, fixed lo, fixed hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// |a - b| without overflowing for positions far apart.
long long distance(fixed a, fixed b) {
    return std::llabs(static_cast<long long>(a) - b);
}
} // namespace

TZakoRed* TZakoRed::createN(GmMain* owner, fixed x, fixed y) {
    return makeTask<TZakoRed>(owner, x, y);
}

TZakoRed::TZakoRed(GmMain* owner_, fixed x_, fixed y_)
    : GmTask(owner_), age(0), vx(0), vy(0), hp(1), fireCountdown(0), kind(0), firePeriod(0),
      fireDelay(0), aimSideways(0), accel(0), active(0), frame(0), cells{} {
    x = x_;
    y = y_;
    priority = 5000;
    w = h = 0;
    declareCollisions(kEnemyKind, kPlayerArrowKind);
    scale = itofix(1);
    kind = (randNext(0) & 0xFF) % 3;
    firePeriod = kBehaviours[kind].firePeriod;
    fireDelay = kBehaviours[kind].fireDelay;
    aimSideways = kBehaviours[kind].aimSideways;
    accel = kBehaviours[kind].accel;
}

TZakoRed::~TZakoRed() {
    releaseCells(cells, kCellCount);
}

int TZakoRed::init() {
    // One row of four 32 x 32 cells per kind.
    if (cutCells(owner, cells, kCellCount, 32, 0, 64 + 32 * kind, kCellCount) != 0) return -1;
    frame = (randNext(0) & 4) ? 3 : 1;
    sprite = cells[frame];
    return 0;
}

void TZakoRed::update() {
    ++age;
    if (!active) {
        if (age > kMaterialiseFrames) {
            w = h = itofix(24);
            active = 1;
        }
        return;
    }
    if (GmTask* player = owner ? owner->player : nullptr) {
        steer(player->x, player->y);
        aimAndFire(player->x, player->y);
    }
    // Without a player it drifts on with its last speeds.
    x = wrapAdd(x, vx);
    y = wrapAdd(y, vy);
    sprite = cells[frame];
}

void TZakoRed::steer(fixed px, fixed py) {
    const int r = randNext(0);
    // Too far from the player to matter: dropped, but this frame still runs.
    if (distance(py, y) > itofix(500)) dead = -1;
    const fixed ax = steerSpeeds(accel, age, r, x, y, px, py, vx, vy);
    frame = ax < 0 ? 0 : 2;
}

fixed TZakoRed::steerSpeeds(fixed accel, int age, int random, fixed x, fixed y, fixed px, fixed py,
                            fixed& vx, fixed& vy) {
    fixed ax = fixmul((random & 0xFF) + 0x200, accel);
    fixed ay = fixmul(0x400, accel);
    const long long dy = distance(py, y);
    const long long dx = distance(px, x);
    if (dx + dy < itofix(160)) {
        if (dx <= itofix(96)) ax = ax * 3 / 4;
        if (dy <= itofix(64)) ay = ay * 3 / 4;
    }
    if (px < x) ax = -ax;
    vx += ax;
    if (py > y) {
        ay = 4 * ay;
    } else if (py < y) {
        // Climbing after a player above is slow for the first 64 frames.
        ay = -ay;
        if (age >= 64) ay = 4 * ay;
    }
    vy += ay;
    vx = clampFixed(vx, itofix(-2), itofix(2));
    vy = clampFixed(vy, itofix(-2), itofix(4));
    return ax;
}

void TZakoRed::aimAndFire(fixed px, fixed py) {
    // The vertical range is checked only at the trigger; the countdown runs on.
    if (age % firePeriod == firePeriod / 2 && distance(y, py) < itofix(160))
        fireCountdown = fireDelay;
    if (fireCountdown <= 0 || --fireCountdown > 0) return;
    fixed shotAngle;
    if (aimSideways)
        shotAngle = x < px ? 0 : itofix(128);
    else
        shotAngle = fixatan2(py - y, px - x) & 0xFFFFFF;
    adoptTask(owner, TDBul::createN(owner, x, y, vx, vy, shotAngle, itofix(3)));
    playEffect(owner, kShotSound);
}

void TZakoRed::draw(BITMAP* target, T2DCam* camera) {
    if (!target || !camera) return;
    const int sx = fixToPixel(screenX(camera));
    const int sy = fixToPixel(screenY(camera));
    if (!active) {
        // A flashing bar 64 pixels wide closing to a line, the cell showing on odd frames.
        const int half = (kMaterialiseFrames - age) * 70 / kMaterialiseFrames / 2;
        const bool odd = age & 1;
        rectfill(target, sx - 32, sy - half, sx + 32, sy + half,
                 odd ? makecol(255, 0, 64) : makecol(0, 0, 64));
        if (odd) GmTask::draw(target, camera);
        return;
    }
    GmTask::draw(target, camera);
    if (fireCountdown <= 0) return;
    // The charge circle turns solid once it fits inside the box.
    if (fireCountdown > fixToPixel(w))
        circle(target, sx, sy, fireCountdown, makecol(64, 128, 32));
    else
        circlefill(target, sx, sy, fireCountdown, makecol(128, 255, 64));
}

void TZakoRed::collide(GmTask* other) {
    // At the task ceiling nearly every contact is with another enemy: the
    // test stays a leaf without a frame of its own, the hit is out of line.
    if (isExactly<TPBul>(other)) hitByArrow();
}

void TZakoRed::hitByArrow() {
    const int green = makecol(128, 255, 128);
    --hp;
    TShilu::addBurst(owner, x, y, green, 1, itofix(4));
    if (hp > 0) return;
    if (gSettings) gSettings->score += kPointsPerKill;
    TShilu::addBursts(4, owner, x, y, green, 0, itofix(4));
    playEffect(owner, kDestroyedSound);
    dead = -1;
    // No further contact is reported for it, in this pass or later.
    w = h = 0;
}

void TZakoRed::hashState(StateHasher& hasher) const {
    GmTask::hashState(hasher);
    hasher.addAll(age, vx, vy, hp, fireCountdown, kind, firePeriod, fireDelay, aimSideways, accel,
                  active, frame);
}
