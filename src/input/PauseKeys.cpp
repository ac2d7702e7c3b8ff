// SPDX-License-Identifier: MIT
#include "input/PauseKeys.h"

#include <allegro.h>

PauseKeySample samplePauseKeys() {
    PauseKeySample sample;
    poll_keyboard();
    while (keypressed())
        if ((readkey() >> 8) == KEY_P) sample.pPressed = true;
    sample.pDown = key[KEY_P] != 0;
    sample.pauseDown = key[KEY_PAUSE] != 0;
    return sample;
}

int PauseKeys::toggles(const PauseKeySample& now) {
    int count = 0;
    // A press while P was already down at the last sample is the key's
    // auto-repeat; one that follows an up state (a tap, or the start of a
    // hold) toggles once.
    if (pCounts_ && now.pPressed && !pWasDown_) ++count;
    if (now.pauseDown != pauseWasDown_) ++count;
    pWasDown_ = now.pDown;
    pauseWasDown_ = now.pauseDown;
    return count;
}
