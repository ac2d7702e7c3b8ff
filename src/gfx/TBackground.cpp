// SPDX-License-Identifier: MIT
#include "gfx/TBackground.h"

#include "core/StateHasher.h"

#include "core/GmMain.h"
#include "gfx/GmGfx.h"
#include "gfx/T2DCam.h"

namespace {
// The remainder taken into 0 .. m - 1 also for negative values.
int wrap(int v, int m) {
    int r = v % m;
    return r < 0 ? r + m : r;
}
} // namespace

TBackground* TBackground::createN(GmMain* owner) {
    return makeTask<TBackground>(owner);
}

TBackground::TBackground(GmMain* owner_) : T2DPoly(owner_), frameCount(0) {
    declareCollisions(kOtherKind, 0);
    w = h = 0;
    x = y = 0;
    priority = 9000;
}

int TBackground::init() {
    numVertices = kLineCount / 2;
    for (int i = 0; i < kLineCount; ++i) lineRow(i) = i & 1 ? 7 * i : -7 * i;
    return 0;
}

void TBackground::update() {
    ++frameCount;
    for (int i = 0; i < kLineCount; ++i) {
        int& row = lineRow(i);
        row += i & 1 ? 2 : -1;
        // A row that scrolled far out comes back in from the other side, a
        // little staggered by the frame count.
        if (row < -400)
            row = (frameCount & 15) + 385;
        else if (row > 400)
            row = (frameCount & 15) - 383;
    }
}

void TBackground::draw(BITMAP* target, T2DCam* camera) {
    if (!target || !camera) return;
    const int width = target->w;
    const int height = target->h;
    const int colour = makecol(32, 0, 0);
    const int camX = fixToPixel(camera->x);
    const int camY = fixToPixel(camera->y);

    for (int i = 0; i < kLineCount; ++i) {
        int e = wrap(lineRow(i) - camY, height);
        fastline(target, width / 2 - width, e, width + width / 2 + 64, e + 64, colour);
    }

    // One sine turn every 128 frames sways the boxes sideways, even and odd
    // boxes in opposite directions.
    // Within one turn only: fixsin's offset overflows for raw angles
    // near the ends of the range, which a long game would reach.
    const fixed s = fixsin(itofix((2 * frameCount) & 255));
    for (int n = 0; n < kBoxCount; ++n) {
        int layer = n & 3;
        int size = 32 >> layer;
        int sway = (n & 1 ? s : -s) >> 11;
        // Dividing both the box and the camera offset by the layer's factor
        // makes farther layers scroll more slowly.
        int bx = wrap((sway + 64 * n - camX) >> layer, width);
        int by = wrap((128 * n - camY) >> layer, height);
        rectfill(target, bx, by, bx + 2 * size, by + size, colour);
    }

    if (owner && owner->gfx) owner->gfx->applyFilter();
}

void TBackground::hashState(StateHasher& hasher) const {
    T2DPoly::hashState(hasher);
    hasher.add(frameCount);
}
