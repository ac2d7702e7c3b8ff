// SPDX-License-Identifier: MIT
#include "actors/TPBul.h"

#include "actors/TZakoRed.h"

namespace {
// Flies 65 frames, then bursts; the burst's box grows with the star.
constexpr TArrow::Kind kPlayerArrow = {16 << 16, 64, true, true};
} // namespace

TPBul* TPBul::createN(GmMain* owner, fixed x, fixed y, fixed carrierVx, fixed carrierVy,
                      fixed angle, fixed speed) {
    return makeTask<TPBul>(owner, x, y, carrierVx, carrierVy, angle, speed);
}

TPBul::TPBul(GmMain* owner_, fixed x_, fixed y_, fixed carrierVx_, fixed carrierVy_, fixed angle_,
             fixed speed_)
    : TArrow(owner_, x_, y_, carrierVx_, carrierVy_, angle_, speed_, kPlayerArrow,
             makecol(128, 128, 128)) {
    declareCollisions(kPlayerArrowKind, kEnemyKind);
}

void TPBul::draw(BITMAP* target, T2DCam* camera) {
    T2DPoly::draw(target, camera);
    // The burst star gets the filled pass alone; the black rim belongs to the flying arrow.
    if (burstStep != 0) return;
    const int fill = color;
    // The second pass reuses the same polygon, so outline and color are changed on the object
    // itself and put back afterwards. Without that, the next frame's fill would come out black.
    outline = 1;
    color = makecol(0, 0, 0);
    T2DPoly::draw(target, camera);
    outline = 0;
    color = fill;
}

void TPBul::collide(GmTask* other) {
    // Only a flying arrow reacts, so further enemies touched during the burst cannot set it back
    // to its first step.
    if (burstStep == 0 && isExactly<TZakoRed>(other)) burstStep = 1;
}
