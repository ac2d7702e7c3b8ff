// SPDX-License-Identifier: MIT
#include "gfx/T2DPoly.h"

#include "core/StateHasher.h"

#include "gfx/T2DCam.h"
#include "core/FixedWrap.h"
#include "gfx/PixelLayout.h"

namespace {
// Drawing is single-threaded, so every shape transforms into this one array.
int gPoints[T2DPoly::kMaxVertices * 2];
} // namespace

T2DPoly::T2DPoly(GmMain* owner_)
    : GmTask(owner_), vertices{}, numVertices(0), outline(1), color(makecol(255, 255, 255)),
      speed(0) {
    priority = 5000;
    x = 0;
    y = 0;
    angle = 0;
    scale = itofix(1);
}

void T2DPoly::update() {
    // Allegro counts 256 angle units to a turn, so at angle 64 the cosine is 0 and the sine 1, and
    // the whole speed goes into y.
    x = wrapAdd(x, fixmul(fixcos(angle), speed));
    y = wrapAdd(y, fixmul(fixsin(angle), speed));
    w = h = fixmul(itofix(32), scale);
}

void T2DPoly::draw(BITMAP* target, T2DCam* camera) {
    // The storage holds 16 corners; any other count draws nothing.
    if (numVertices <= 0 || numVertices > kMaxVertices || !target || !camera) return;
    const fixed cosA = fixcos(angle), sinA = fixsin(angle);
    const fixed cosC = fixcos(camera->angle), sinC = fixsin(camera->angle);
    for (int i = 0; i < numVertices; ++i) {
        fixed vx = vertices[i].x, vy = vertices[i].y;
        // The corner is turned and scaled about the shape first, then made relative to the camera,
        // so that the camera's turn and zoom below act about its own position. Corner (10, 0) at
        // angle 64 and scale 2, with the shape 10 right of an unturned camera at zoom 1, gives
        // (10, 20) from the origin pixel.
        fixed rx =
            wrapAdd(fixmul(scale, fixmul(cosA, vx) - fixmul(sinA, vy)), wrapSub(x, camera->x));
        fixed ry =
            wrapAdd(fixmul(scale, fixmul(sinA, vx) + fixmul(cosA, vy)), wrapSub(y, camera->y));
        fixed sx = fixmul(camera->scale, fixmul(cosC, rx) - fixmul(sinC, ry));
        fixed sy = fixmul(camera->scale, fixmul(sinC, rx) + fixmul(cosC, ry));
        gPoints[2 * i] = fixToPixel(sx) + camera->originX;
        gPoints[2 * i + 1] = fixToPixel(sy) + camera->originY;
    }
    if (outline == 0) {
        polygon(target, numVertices, gPoints, color);
        return;
    }
    // The edge from the last corner back to the first closes the outline; with a single corner it
    // shrinks to a point and the loop draws nothing.
    int last = numVertices - 1;
    fastline(target, gPoints[0], gPoints[1], gPoints[2 * last], gPoints[2 * last + 1], color);
    for (int i = 0; i < last; ++i)
        fastline(target, gPoints[2 * i], gPoints[2 * i + 1], gPoints[2 * i + 2], gPoints[2 * i + 3],
                 color);
}

void T2DPoly::hashState(StateHasher& hasher) const {
    GmTask::hashState(hasher);
    // numVertices is a public field, so the second test keeps the loop inside the array.
    for (int i = 0; i < numVertices && i < kMaxVertices; ++i)
        hasher.addAll(vertices[i].x, vertices[i].y);
    // The colour is hashed in a fixed component order, so the screen's layout does not alter the
    // hash.
    hasher.addAll(numVertices, outline, checksumColour(color), speed);
}
