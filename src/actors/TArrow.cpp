// SPDX-License-Identifier: MIT
#include "actors/TArrow.h"

#include "core/StateHasher.h"

#include "actors/ActorSupport.h"
#include "core/FixedWrap.h"

namespace {
constexpr int kBurstSound = 4;
constexpr int kLastSwellStep = 6;
constexpr int kLastHoldStep = 20;
constexpr int kLastBurstStep = 35;

void setShape(T2DPoly& poly, const int (*points)[2], int count) {
    poly.numVertices = count;
    for (int i = 0; i < count; ++i) poly.vertices[i] = {itofix(points[i][0]), itofix(points[i][1])};
}

constexpr int kArrow[4][2] = {{10, 0}, {-10, -8}, {-5, 0}, {-10, 8}};
constexpr int kStar[8][2] = {{20, 20},   {0, 15},  {-20, 20}, {-15, 0},
                             {-20, -20}, {0, -15}, {20, -20}, {15, 0}};
} // namespace

TArrow::TArrow(GmMain* owner_, fixed x_, fixed y_, fixed carrierVx_, fixed carrierVy_, fixed angle_,
               fixed speed_, const Kind& kind_, int color_)
    : T2DPoly(owner_), age(0), burstStep(0), carrierVx(carrierVx_), carrierVy(carrierVy_),
      kind(kind_) {
    x = x_;
    y = y_;
    angle = angle_;
    speed = speed_;
    priority = 5000;
    scale = itofix(1);
    outline = 0;
    color = color_;
    w = h = kind.boxSize;
}

int TArrow::init() {
    setShape(*this, kArrow, 4);
    return 0;
}

// A burst step set from outside takes effect here: the bullet then stays where it is, while age
// goes on counting.
void TArrow::update() {
    ++age;
    if (burstStep != 0) {
        burstFrame();
        return;
    }
    // Angles are Allegro's, 256 to a full turn, so 64 points down the screen. The shooter's speed
    // is added on each frame and does not turn the arrow.
    x = wrapAdd(x, fixmul(fixcos(angle), speed) + carrierVx);
    y = wrapAdd(y, fixmul(fixsin(angle), speed) + carrierVy);
    // Age was raised before this test, so with flightFrames 240 the 241st update still moves the
    // arrow and then ends the flight.
    if (age > kind.flightFrames) {
        // A spent arrow bursts where it is, from the next frame on.
        if (kind.burstsWhenSpent)
            burstStep = 1;
        else
            dead = -1;
    }
}

// Steps 2 to 6 swell the star by 5% each, to about 1.28 times its size; steps 7 to 20 hold it;
// steps 21 to 35 shrink it by a fifth each, to about 0.04. The step is tested before it is raised,
// so step 35 is still played in full.
void TArrow::burstFrame() {
    if (burstStep == 1) {
        // The frame of the change shows the star at the arrow's last size.
        setShape(*this, kStar, 8);
        // Moving on to step 2 at once keeps the shape change and the sound to a single frame.
        burstStep = 2;
        playEffect(owner, kBurstSound);
        return;
    }
    if (burstStep <= kLastSwellStep)
        scale = fixmul(scale, fixdiv(itofix(105), itofix(100)));
    else if (burstStep > kLastHoldStep)
        scale = fixmul(scale, fixdiv(itofix(8), itofix(10)));
    // Uses the scale just computed, so the first swelling frame gives 40 * 1.05 = 42.
    if (kind.burstWidensBox) w = fixmul(itofix(40), scale);
    ++burstStep;
    // 12 of 256 units, about 17 degrees a frame.
    angle += itofix(12);
    if (burstStep > kLastBurstStep) dead = -1;
}

void TArrow::hashState(StateHasher& hasher) const {
    T2DPoly::hashState(hasher);
    // The kind's values are included because they decide how later updates run.
    hasher.addAll(age, burstStep, carrierVx, carrierVy, kind.boxSize, kind.flightFrames,
                  kind.burstsWhenSpent, kind.burstWidensBox);
}
