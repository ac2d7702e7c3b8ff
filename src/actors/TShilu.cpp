// SPDX-License-Identifier: MIT
#include "actors/TShilu.h"

#include "core/StateHasher.h"

#include "actors/ActorSupport.h"
#include "core/GmMain.h"
#include "core/Random.h"
#include "core/FixedWrap.h"

namespace {
constexpr int kLifetime = 79;
constexpr fixed kShrink = 0xE666; // 0.9
} // namespace

TShilu* TShilu::createN(GmMain* owner, fixed x, fixed y, int color, int outline, fixed scale) {
    return makeTask<TShilu>(owner, x, y, color, outline, scale);
}

void TShilu::addBurst(GmMain* owner, fixed x, fixed y, int color, int outline, fixed scale) {
    adoptTask(owner, createN(owner, x, y, color, outline, scale));
}

void TShilu::addBursts(int count, GmMain* owner, fixed x, fixed y, int color, int outline,
                       fixed scale) {
    // Each piece takes two draws from stream 0, which enemies also use, so changing a count shifts
    // every later draw: 16 pieces use up 32 numbers.
    for (int i = 0; i < count; ++i) addBurst(owner, x, y, color, outline, scale);
}

TShilu::TShilu(GmMain* owner_, fixed x_, fixed y_, int color_, int outline_, fixed scale_)
    : T2DPoly(owner_), age(0), vx(0), vy(0) {
    declareCollisions(kOtherKind, 0);
    x = x_;
    y = y_;
    color = color_;
    priority = 5000;
    // Direction first, then speed: replays depend on the order of the draws.
    int direction = randNext(0) * 255 / 32767;
    // Integer division leaves whole speeds: a draw of 16384 gives 8 pixels per frame, and 16 needs
    // a draw of 32767.
    int pixelsPerFrame = randNext(0) * 16 / 32767;
    vx = fixmul(fixcos(itofix(direction)), itofix(pixelsPerFrame));
    vy = fixmul(fixsin(itofix(direction)), itofix(pixelsPerFrame));
    scale = scale_;
    outline = outline_;
}

int TShilu::init() {
    const fixed half = ftofix(2.5);
    numVertices = 4;
    vertices[0] = {half, half};
    vertices[1] = {-half, half};
    vertices[2] = {-half, -half};
    vertices[3] = {half, -half};
    return 0;
}

void TShilu::update() {
    // Marked in its last update, it still moves and shows in this frame.
    if (++age == kLifetime) dead = -1;
    // Gravity adds about 0.2 pixels per frame each frame, so a piece launched upwards at 4 stops
    // rising after about 20 frames.
    vy += fixdiv(itofix(2), itofix(10));
    x = wrapAdd(x, vx);
    y = wrapAdd(y, vy);
    // A full turn is 256 units, so one spin takes just under 26 frames.
    angle += itofix(10);
    // Started at scale 4, a piece is 20 pixels wide and drops below one pixel after 29 frames,
    // well before its lifetime ends.
    scale = fixmul(scale, kShrink);
}

void TShilu::hashState(StateHasher& hasher) const {
    T2DPoly::hashState(hasher);
    hasher.addAll(age, vx, vy);
}
