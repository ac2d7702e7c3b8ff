// SPDX-License-Identifier: MIT
#include "core/GmTask.h"

#include "core/StateHasher.h"

#include "gfx/T2DCam.h"
#include "core/FixedWrap.h"

#include <typeinfo>

// Gives a task its defaults: no update, no reaction to contact, an init that succeeds, and a
// sprite drawn centred on its position. screenX and screenY are the two halves of one rotation
// around the camera's position, followed by the camera's scale and origin. draw calls both and
// adds the task's own angle and scale to the camera's.
GmTask::GmTask(GmMain* owner_)
    : owner(owner_), x(itofix(320)), y(itofix(240)), w(0), h(0), angle(0), scale(itofix(1)),
      sprite(nullptr), priority(5000), dead(0), next(nullptr), prev(nullptr) {}

GmTask::~GmTask() {
    owner = nullptr;
    sprite = nullptr;
}

void GmTask::hashState(StateHasher& hasher) const {
    hasher.addText(typeid(*this).name());
    hasher.addAll(x, y, w, h, angle, scale, priority, dead);
}

void GmTask::update() {}

void GmTask::collide(GmTask*) {}

int GmTask::init() {
    return 0;
}

fixed GmTask::screenX(const T2DCam* cam) const {
    fixed a = cam->angle;
    fixed rotated =
        wrapSub(fixmul(fixcos(a), wrapSub(x, cam->x)), fixmul(fixsin(a), wrapSub(y, cam->y)));
    // originX is in whole pixels, hence the factor 65536. With angle 0, scale 1, camera x 320 and
    // originX 160, a task at x 330 lands on 170.
    return wrapAdd(fixmul(cam->scale, rotated), cam->originX * 65536);
}

fixed GmTask::screenY(const T2DCam* cam) const {
    fixed a = cam->angle;
    fixed rotated =
        wrapAdd(fixmul(fixsin(a), wrapSub(x, cam->x)), fixmul(fixcos(a), wrapSub(y, cam->y)));
    return wrapAdd(fixmul(cam->scale, rotated), cam->originY * 65536);
}

void GmTask::draw(BITMAP* target, T2DCam* camera) {
    if (!sprite || !target || !camera) return;
    int px = fixToPixel(screenX(camera));
    int py = fixToPixel(screenY(camera));
    fixed turn = camera->angle + angle;
    fixed size = fixmul(scale, camera->scale);
    if (turn == 0 && size == itofix(1)) {
        draw_sprite(target, sprite, px - (sprite->w >> 1), py - (sprite->h >> 1));
    } else {
        pivot_scaled_sprite(target, sprite, px, py, sprite->w >> 1, sprite->h >> 1, turn, size);
    }
}
