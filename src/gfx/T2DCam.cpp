// SPDX-License-Identifier: MIT
#include "gfx/T2DCam.h"

#include "core/StateHasher.h"

#include "actors/TPlayer.h"
#include "core/GmMain.h"
#include "core/GmSettings.h"
#include "core/FixedWrap.h"

// Holds the view that drawing goes through: update looks up the player and passes its position and
// vertical speed to follow, which sets x and y and, with the free camera, scale. The screen origin
// is computed once, in the constructor, so gSettings must be filled before a camera is created.
T2DCam* T2DCam::createN(GmMain* owner) {
    return makeTask<T2DCam>(owner);
}

T2DCam::T2DCam(GmMain* owner_) : T2DPoly(owner_) {
    declareCollisions(kOtherKind, 0);
    priority = 9900;
    x = y = 0;
    scale = itofix(1);
    originX = gSettings->width / 2 + 32;
    originY = gSettings->height / 2 + 32;
}

void T2DCam::update() {
    // Before the first player and after the last one the camera keeps its place.
    if (!owner || !owner->input) return;
    if (const TPlayer* player = owner->findTask<TPlayer>())
        follow(player->x, player->y, player->vy);
}

void T2DCam::follow(fixed px, fixed py, fixed vy) {
    x = itofix(160);
    y = wrapSub(py, vy);
    if (gSettings->freeCamera) {
        scale = wheelZoom(mouse_z);
        x = px;
        y = py;
    }
}

fixed T2DCam::wheelZoom(int wheel) {
    // Dividing by 20.0 keeps the fraction: wheel position 10 gives 1.5, and -10 gives 0.5.
    return ftofix(wheel / 20.0 + 1.0);
}

void T2DCam::hashState(StateHasher& hasher) const {
    T2DPoly::hashState(hasher);
    hasher.addAll(originX, originY);
}
