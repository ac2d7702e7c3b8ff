// SPDX-License-Identifier: MIT
#include "actors/TDBul.h"

#include "actors/TPlayer.h"
#include "actors/TShilu.h"

namespace {
// Flies 241 frames and is removed; its (never requested) burst keeps the box.
constexpr TArrow::Kind kEnemyArrow = {8 << 16, 240, false, false};
} // namespace

TDBul* TDBul::createN(GmMain* owner, fixed x, fixed y, fixed carrierVx, fixed carrierVy,
                      fixed angle, fixed speed) {
    return makeTask<TDBul>(owner, x, y, carrierVx, carrierVy, angle, speed);
}

// Box, flight time and colour are the same for every enemy bullet; the caller chooses only
// position, direction and speeds.
TDBul::TDBul(GmMain* owner_, fixed x_, fixed y_, fixed carrierVx_, fixed carrierVy_, fixed angle_,
             fixed speed_)
    : TArrow(owner_, x_, y_, carrierVx_, carrierVy_, angle_, speed_, kEnemyArrow,
             makecol(64, 128, 32)) {
    declareCollisions(kEnemyArrowKind, kPlayerKind);
}

// The burst is a separate effect placed at the bullet's own position, not the player's. The
// bullet's burstStep and dead are left unchanged here, so its flight is still ended by the frame
// count in TArrow::update().
void TDBul::collide(GmTask* other) {
    if (isExactly<TPlayer>(other))
        TShilu::addBurst(owner, x, y, makecol(255, 255, 128), 1, itofix(4));
}
