// SPDX-License-Identifier: MIT
#include "app/WorldHash.h"

#include "core/GmMain.h"
#include "core/GmSettings.h"
#include "core/Random.h"
#include "core/StateHasher.h"
#include "gfx/T2DCam.h"

#include <cinttypes>
#include <cstdio>

uint64_t hashWorld(const GmMain& main) {
    StateHasher hasher;
    hasher.add(main.taskCount);
    for (const GmTask* t = main.head; t; t = t->next) t->hashState(hasher);
    if (main.camera) main.camera->hashState(hasher);
    // The stream states count too: worlds that look alike now would part at the next random draw.
    for (int stream = 0; stream < 4; ++stream) hasher.add(randState(stream));
    if (gSettings) hasher.add(gSettings->score);
    return hasher.value();
}

std::string checksumLine(long long frame, const GmMain& main) {
    // The longest line takes 20 + 1 + 11 + 1 + 16 = 49 characters, so it fits with its NUL.
    char line[64];
    std::snprintf(line, sizeof line, "%lld %d %016" PRIx64, frame, main.taskCount, hashWorld(main));
    return line;
}
