// SPDX-License-Identifier: MIT
// Creation and release of a song context. Records and buffers are allocated
// with calloc/malloc so that an exhausted heap is a null pointer the loaders
// can report as a failed load, never an exception.
#include "sound/modplayer/ModLoad.h"

#include <cstdlib>
#include <cstring>

ModContext* MOD__Create() {
    auto* ctx = static_cast<ModContext*>(std::calloc(1, sizeof(ModContext)));
    if (!ctx) return nullptr;
    ctx->loop = -1;
    ctx->autoGain = -1;
    ctx->rate = 44100;
    ctx->masterVolume = 4096;
    return ctx;
}

int MOD__Clear(ModContext* ctx) {
    if (!ctx) return 0;
    for (ModPattern*& pattern : ctx->patterns) {
        if (!pattern) continue;
        std::free(pattern->cells);
        std::free(pattern);
        pattern = nullptr;
    }
    for (ModInstrument*& instrument : ctx->instruments) {
        std::free(instrument);
        instrument = nullptr;
    }
    for (auto& perInstrument : ctx->samples) {
        for (ModSample*& sample : perInstrument) {
            if (!sample) continue;
            std::free(sample->data);
            std::free(sample);
            sample = nullptr;
        }
    }
    // The channels may still point at the records just freed; a cleared
    // context must hold no dangling pointer, even though nothing plays it.
    for (ModChannel& ch : ctx->channels) {
        ch.selInstrument = nullptr;
        ch.curInstrument = nullptr;
        ch.curSample = nullptr;
        ch.mixSample = nullptr;
    }
    ctx->songType = MOD_SONG_NONE;
    return -1;
}

int MOD__Free(ModContext* ctx) {
    if (!ctx) return 0;
    MOD__Clear(ctx);
    std::free(ctx);
    return -1;
}

namespace modplayer {

void beginLoad(ModContext* ctx) {
    MOD__Clear(ctx);
    std::memset(ctx->idText, 0, sizeof ctx->idText);
    std::memset(ctx->songName, 0, sizeof ctx->songName);
    std::memset(ctx->trackerName, 0, sizeof ctx->trackerName);
    std::memset(ctx->orders, 0, sizeof ctx->orders);
    ctx->eofMark = ctx->version = ctx->headerSize = 0;
    ctx->songLength = ctx->restart = 0;
    ctx->numChannels = ctx->numPatterns = ctx->numInstruments = 0;
    ctx->flags = ctx->initSpeed = ctx->initTempo = 0;
}

} // namespace modplayer
