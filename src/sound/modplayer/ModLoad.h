// Pieces shared by the loaders (ModLoadXM.cpp, ModLoadMOD.cpp) and the load
// dispatch (ModLoad.cpp). Not part of the player's public interface.
#pragma once

#include "sound/modplayer/ModPlayer.h"
#include "sound/modplayer/ModReader.h"

#include <cstdlib>

namespace modplayer {

// Records are zeroed on allocation; null when memory is short.
template <typename T> T* allocZeroed() {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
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
    if (load(ctx, in)) return -1;
    MOD__Clear(ctx);
    return 0;
}

} // namespace modplayer
