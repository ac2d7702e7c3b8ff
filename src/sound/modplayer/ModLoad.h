// SPDX-License-Identifier: MIT
// Pieces shared by the loaders (ModLoadXM.cpp, ModLoadMOD.cpp) and the load
// dispatch (ModLoad.cpp). Not part of the player's public interface.
#pragma once

#include "sound/modplayer/ModPlayer.h"
#include "sound/modplayer/ModReader.h"

#include <cstdlib>

namespace modplayer {

// Records are zeroed on allocation; null when memory is short (the loaders
// then fail with MOD_LOAD_OUT_OF_MEMORY).
template <typename T> T* allocZeroed() {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Marks the load as failed for a reason other than a damaged or foreign
// file (MOD_LOAD_OUT_OF_MEMORY, MOD_LOAD_TOO_LARGE); returns false, so that
// a loader step can end with `return failLoad(ctx, why);`.
inline bool failLoad(ModContext* ctx, int why) {
    ctx->loadError = why;
    return false;
}

// Frees the previous song and zeroes every field that describes a song, so a
// loader starts from the same state whatever was loaded or tried before.
void beginLoad(ModContext* ctx);

// The common frame of MOD__LoadXM and MOD__LoadMOD: an empty context, one
// reader over the image, and a cleared context when `load` refuses it.
template <typename Load> int runLoader(ModContext* ctx, const void* image, int size, Load load) {
    if (!ctx) return 0;
    beginLoad(ctx);
    ModReader in(image, size);
    ctx->loadError = MOD_LOAD_OK;
    if (load(ctx, in)) return -1;
    if (ctx->loadError == MOD_LOAD_OK) ctx->loadError = MOD_LOAD_NOT_MODULE;
    MOD__Clear(ctx);
    return 0;
}

} // namespace modplayer
