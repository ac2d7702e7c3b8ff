// SPDX-License-Identifier: MIT
#include "stage/TMessage.h"

#include "core/StateHasher.h"

#include "gfx/T2DCam.h"
#include "core/FixedWrap.h"
#include "gfx/PixelLayout.h"

#include <cstring>
#include <new>

TMessage* TMessage::createN(GmMain* owner, const char* text, int lifetime) {
    TMessage* message = new (std::nothrow) TMessage(owner);
    if (!message) return nullptr;
    // setTextE is virtual, so an override may refuse the text; the message is in no task list yet
    // and is deleted here.
    if (message->setTextE(text, lifetime) != 0) {
        delete message;
        return nullptr;
    }
    return message;
}

TMessage::TMessage(GmMain* owner_)
    : GmTask(owner_), text{}, length(0), age(0), color(makecol(192, 192, 128)), lifetime(0) {
    x = y = w = h = 0;
    priority = 100;
    declareCollisions(kOtherKind, 0);
}

int TMessage::setTextE(const char* source, int lifetimeFrames) {
    int copied = 0;
    // A null source copies nothing. No terminator is written: the constructor zeroed all 128 bytes
    // and at most 127 are filled, so the last stays zero.
    while (source && copied < kMaxLength && source[copied]) {
        text[copied] = source[copied];
        ++copied;
    }
    length += copied;
    lifetime = lifetimeFrames;
    return 0;
}

void TMessage::update() {
    ++age;
    // With lifetime 180, the 181st update marks it dead.
    if (age > lifetime) dead = -1;
    // The step grows with age: 1/30 pixel first, a whole pixel at age 30, about 15.5 pixels in
    // total by then.
    y = wrapAdd(y, fixdiv(itofix(age), itofix(30)));
}

void TMessage::draw(BITMAP* target, T2DCam* camera) {
    if (!target || !camera) return;
    int px = fixToPixel(screenX(camera));
    int py = fixToPixel(screenY(camera));
    // The "%s" keeps percent signs in the text literal; background -1 leaves the picture visible
    // between the letters.
    textprintf_ex(target, font, px - text_length(font, text) / 2, py, color, -1, "%s", text);
}

void TMessage::hashState(StateHasher& hasher) const {
    GmTask::hashState(hasher);
    hasher.addAll(length, age, checksumColour(color), lifetime);
    // Hashes the whole buffer, including the zeros after the text.
    hasher.addBytes(text, sizeof text);
}
