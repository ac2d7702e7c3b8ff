// SPDX-License-Identifier: MIT
#include "app/WorldHash.h"

#include "core/GmMain.h"
#include "core/GmSettings.h"
#include "core/Random.h"
#include "core/StateHasher.h"
#include "gfx/T2DCam.h"

uint64_t hashWorld(const GmMain& main) {
    StateHasher hasher;
    hasher.add(main.taskCount);
    for (const GmTask* t = main.head; t; t = t->next) t->hashState(hasher);
    if (main.camera) main.camera->hashState(hasher);
    for (int stream = 0; stream < 4; ++stream) hasher.add(randState(stream));
    if (gSettings) hasher.add(gSettings->score);
    return hasher.value();
}
