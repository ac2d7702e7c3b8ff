// SPDX-License-Identifier: MIT
#include "stage/TPlayerMeter.h"

#include "core/StateHasher.h"

#include "actors/TPlayer.h"
#include "core/GmMain.h"

namespace {
constexpr fixed kFullCharge = 1000 << 16;
constexpr fixed kRadius = 16 << 16;
} // namespace

TPlayerMeter* TPlayerMeter::createN(GmMain* owner) {
    return makeTask<TPlayerMeter>(owner);
}

TPlayerMeter::TPlayerMeter(GmMain* owner_) : T2DPoly(owner_), frameCount(0), charge(0) {
    declareCollisions(kOtherKind, 0);
    priority = 9000;
}

int TPlayerMeter::init() {
    numVertices = kMaxVertices;
    buildShape();
    return 0;
}

void TPlayerMeter::update() {
    ++frameCount;
    if (TPlayer* player = owner ? owner->findTask<TPlayer>() : nullptr) {
        x = player->x;
        y = player->y;
        charge = player->charge;
    }
    buildShape();
    // The rim's colour is chosen here, not in draw: the meter's state after
    // a pass is then the same whether the pass drew it or not (a replay
    // verified without drawing hashes the same world).
    if (fixToPixel(charge) > 2) {
        outline = 1;
        color = charge == kFullCharge ? makecol(70, 80, 70) : makecol(200, 210, 200);
    }
}

void TPlayerMeter::buildShape() {
    const int n = numVertices;
    vertices[0] = {0, 0};
    if (n <= 1 || n > kMaxVertices) return;
    // The charge spread evenly over the n - 2 steps of the arc (with two
    // corners there is no step: the arc is its first corner alone).
    const int steps = n > 2 ? n - 2 : 1;
    const fixed perTurn = fixdiv(itofix(256), kFullCharge);
    for (int i = 1; i < n; ++i) {
        const fixed a = static_cast<fixed>(static_cast<long long>(i - 1) * charge / steps);
        fixed swept = fixmul(a, perTurn);
        if (swept > itofix(256)) swept = itofix(256);
        const fixed t = itofix(-64) - swept;
        vertices[i] = {fixmul(fixcos(t), kRadius), fixmul(fixsin(t), kRadius)};
    }
}

void TPlayerMeter::draw(BITMAP* target, T2DCam* camera) {
    if (fixToPixel(charge) <= 2) return;
    // The fill, then the rim in the colour update chose, which stays set (a
    // full charge keeps the fill colour for its rim).
    const int rim = color;
    outline = 0;
    color = charge == kFullCharge ? makecol(70, 80, 70) : makecol(158, 168, 158);
    T2DPoly::draw(target, camera);
    outline = 1;
    color = rim;
    T2DPoly::draw(target, camera);
}

void TPlayerMeter::hashState(StateHasher& hasher) const {
    T2DPoly::hashState(hasher);
    hasher.addAll(frameCount, charge);
}
