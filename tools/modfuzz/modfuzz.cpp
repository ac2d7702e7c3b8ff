// SPDX-License-Identifier: MIT
// libFuzzer entry point for the module player. Each input is loaded as a
// module image; a song that loads is played in two ways:
// - one second at 8000 Hz in buffers of uneven sizes, so ticks fall at every
//   kind of buffer boundary: the first half looping with automatic gain, the
//   second half with both off, so that a short song also reaches its restart
//   after a silent tick;
// - then a journey through the song: playback is sent to each order position
//   in turn (as a position jump would) and plays that pattern's rows at a low
//   output rate, so that every pattern of the input is played, with its
//   effects, not only the first rows of the first one.
// Any crash, sanitizer report, leak or hang is a fault in the player.
#include "sound/modplayer/ModPlayer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

#ifndef MODFUZZ_LOAD_ONLY
constexpr int kRate = 8000;
// A tick lasts 10 frames at tempo 125: mixing stays cheap while every row
// is sequenced.
constexpr int kJourneyRate = 500;
// Ticks spent at one order position (rows x speed with room for pattern
// delays and loops), and on the whole journey.
constexpr int kTicksPerRow = 48;
constexpr long kJourneyTicks = 40000;

void renderOneSecond(ModContext* ctx, std::vector<uint8_t>& out) {
    MOD__SetRate(ctx, kRate);
    MOD__SetVolume(ctx, 255);
    static const int kFirstHalf[] = {1, 255, 257, 1000, 2487};
    static const int kSecondHalf[] = {3, 997, 3000};
    for (int frames : kFirstHalf) MOD__Render(ctx, out.data(), frames);
    MOD__SetLoop(ctx, 0);
    MOD__SetAutoGain(ctx, 0);
    for (int frames : kSecondHalf) MOD__Render(ctx, out.data(), frames);
}

// Sends playback to the first row of an order position, the way a position
// jump arrives there: channel state carries over, pattern loops are cleared.
void goTo(ModContext* ctx, int order) {
    ctx->order = order;
    ctx->row = 0;
    ctx->tick = ctx->patternDelay = ctx->fineDelay = 0;
    ctx->jumpOrder = ctx->jumpRow = -1;
    ctx->ended = 0;
    ctx->samplesToTick = 0;
    MOD__ClearPatternLoops(ctx);
}

void journey(ModContext* ctx, std::vector<uint8_t>& out) {
    MOD__SetRate(ctx, kJourneyRate);
    MOD__SetLoop(ctx, -1);
    MOD__SetAutoGain(ctx, -1);
    long ticks = 0;
    for (int order = 0; order < ctx->songLength && ticks < kJourneyTicks; ++order) {
        const int pattern = ctx->orders[order];
        if (pattern >= MOD_MAX_PATTERNS || !ctx->patterns[pattern]) continue;
        goTo(ctx, order);
        const long limit = std::min<long>(long(ctx->patterns[pattern]->rows) * kTicksPerRow,
                                          kJourneyTicks - ticks);
        // One tick at a time: render the rest of the tick, then the frame
        // that processes the next one; leave when playback moves elsewhere.
        for (long t = 0; t < limit && ctx->order == order && ctx->ended == 0; ++t, ++ticks) {
            const int frames = std::clamp(ctx->samplesToTick, 1, int(out.size() / 4));
            MOD__Render(ctx, out.data(), frames);
        }
    }
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    ModContext* ctx = MOD__Create();
    if (!ctx) return 0;
#ifdef MODFUZZ_LOAD_ONLY
    if (!MOD__LoadXM(ctx, data, int(size))) MOD__LoadMOD(ctx, data, int(size));
#else
    if (MOD__Load(ctx, data, int(size))) {
        std::vector<uint8_t> out(size_t(kRate) * 4);
        renderOneSecond(ctx, out);
        journey(ctx, out);
    }
#endif
    MOD__Free(ctx);
    return 0;
}
