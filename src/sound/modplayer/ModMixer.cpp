// SPDX-License-Identifier: MIT
// The mixer: MOD__Mix resamples every channel's sample with linear
// interpolation at the gains and step the sequencer left at the last tick,
// sums the channels, spreads sudden steps into a decaying offset (de-click),
// clamps to 16 bits and lowers the overall gain while the mix keeps clipping.
// MOD__Render calls it for the frames between two ticks.
#include "sound/modplayer/ModMixKernels.h"
#include "sound/modplayer/ModPlayer.h"

#include <algorithm>
#include <cstdint>

using namespace modplayer;

namespace {

constexpr int kRunFrames = 256;
constexpr int kAudibleGain = 32;  // gains of 32/4096 or less are not mixed
constexpr int kClipAllowance = 8; // clamped values per run before the gain falls
constexpr int kDeclickShift = 6;  // offsets decay by 1/64 per frame

struct Accumulator {
    int32_t left[kRunFrames];
    int32_t right[kRunFrames];
};

// The channel's position and step as 32.32 values: the 20.12 fields with
// the 20 bits of fraction below them. The mixer works on these, so that the
// fraction below 1/4096 of a frame carries from frame to frame.
uint64_t exactPosition(const ModChannel& ch) {
    return ch.position << 20 | ch.positionFine;
}
uint64_t exactStep(const ModChannel& ch) {
    return uint64_t(ch.step) << 20 | ch.stepFine;
}

int interpolateAt(const ModSample& s, uint64_t p) {
    if (s.mixFlags & MOD_MIX_16BIT) return interpolate(static_cast<const int16_t*>(s.data), p);
    return interpolate(static_cast<const int8_t*>(s.data), p);
}

// The playable region of a sample in 32.32: its end and, when it loops, the
// loop length (0 otherwise). The loop always lies inside [0, end).
struct Region {
    uint64_t end;
    uint64_t loop;
};

Region regionOf(const ModSample& s) {
    const int frames = std::max(s.length, 0);
    Region r{uint64_t(frames) << 32, 0};
    if ((s.mixFlags & MOD_MIX_LOOPED) && s.loopLength > 0)
        r.loop = uint64_t(std::min(s.loopLength, frames)) << 32;
    return r;
}

// Brings a position at or past the end back into the loop: the result of
// subtracting the loop length until it is below the end, in one step.
inline uint64_t wrapIntoLoop(uint64_t p, const Region& r) {
    return r.end - r.loop + (p - r.end) % r.loop;
}

// Mixes one channel into the run and records its last outputs.
void mixChannel(ModChannel& ch, int frames, int gl, int gr, Accumulator& acc) {
    const bool audibleL = gl < -kAudibleGain || gl > kAudibleGain;
    const bool audibleR = gr < -kAudibleGain || gr > kAudibleGain;
    ch.mixLastL = ch.mixLastR = 0;
    const ModSample* s = ch.curSample;
    const uint64_t step = exactStep(ch);
    if (!s || !s->data || !(s->mixFlags & MOD_MIX_PLAYABLE) || step == 0) return;

    const Region region = regionOf(*s);
    const bool wide = s->mixFlags & MOD_MIX_16BIT;
    uint64_t p = exactPosition(ch);
    uint64_t lastP = 0;
    bool mixed = false;
    int k = 0;
    // Between two wraps (or the end) the position needs no test per frame:
    // mix whole spans up to the frame where it first reaches the end.
    while (k < frames) {
        if (p >= region.end) {
            if (region.loop == 0) break; // an unlooped sample has ended
            p = wrapIntoLoop(p, region);
        }
        // Usually the whole rest of the run stays below the end; a 64-bit
        // division (slow on large 32.32 values) is left for the other case.
        const uint64_t rest = uint64_t(frames - k);
        const uint64_t room = region.end - p;
        const int span = (rest - 1) * step < room
                             ? int(rest)
                             : int(std::min<uint64_t>((room + step - 1) / step, rest));
        mixSpan(MixSpan{s->data, wide, p, step, span, int(region.end >> 32), gl, gr, audibleL,
                        audibleR, acc.left + k, acc.right + k});
        lastP = p + uint64_t(span - 1) * step;
        mixed = true;
        p += uint64_t(span) * step;
        k += span;
    }
    if (mixed) {
        const int last = interpolateAt(*s, lastP);
        if (audibleL) ch.mixLastL = last * gl >> 12;
        if (audibleR) ch.mixLastR = last * gr >> 12;
    }
    ch.position = p >> 20;
    ch.positionFine = uint32_t(p & 0xFFFFF);
}

// A changed channel (new note, jump, new gain) would step the output from its
// last value to its new one; the difference goes into the de-click offsets.
void collectDeclick(ModContext& ctx, const ModChannel& ch, int gl, int gr) {
    if (ch.mixPosition == ch.position && ch.mixSample == ch.curSample && ch.mixVolL == gl &&
        ch.mixVolR == gr)
        return;
    int newL = 0, newR = 0;
    const ModSample* s = ch.curSample;
    const uint64_t p = exactPosition(ch);
    if (s && s->data && p < regionOf(*s).end) {
        const int v = interpolateAt(*s, p);
        newL = v * gl >> 12;
        newR = v * gr >> 12;
    }
    ctx.declickL += ch.mixLastL - newL;
    ctx.declickR += ch.mixLastR - newR;
}

void mixRun(ModContext& ctx, uint16_t* out, int frames) {
    const int channels = std::clamp(ctx.numChannels, 0, MOD_MAX_CHANNELS);
    int gainL[MOD_MAX_CHANNELS], gainR[MOD_MAX_CHANNELS];
    for (int c = 0; c < channels; ++c) {
        const ModChannel& ch = ctx.channels[c];
        gainL[c] = (ch.leftVolume >> 6) * ctx.gain >> 12;
        gainR[c] = (ch.rightVolume >> 6) * ctx.gain >> 12;
        collectDeclick(ctx, ch, gainL[c], gainR[c]);
    }

    Accumulator acc;
    // Offsets below 64 no longer decay (a positive one stays, a negative one
    // is gone after one frame): the common case is a constant fill.
    if ((ctx.declickL >> kDeclickShift) == 0 && ctx.declickR >> kDeclickShift == 0 &&
        ctx.declickL >= 0 && ctx.declickR >= 0) {
        // The whole accumulator: a fixed length lets the compiler fill it
        // eight values at a time.
        std::fill_n(acc.left, kRunFrames, ctx.declickL);
        std::fill_n(acc.right, kRunFrames, ctx.declickR);
    } else {
        for (int k = 0; k < frames; ++k) {
            acc.left[k] = ctx.declickL;
            acc.right[k] = ctx.declickR;
            ctx.declickL -= ctx.declickL >> kDeclickShift;
            ctx.declickR -= ctx.declickR >> kDeclickShift;
        }
    }

    for (int c = 0; c < channels; ++c) {
        ModChannel& ch = ctx.channels[c];
        mixChannel(ch, frames, gainL[c], gainR[c], acc);
        ch.mixSample = ch.curSample;
        ch.mixPosition = ch.position;
        ch.mixVolL = gainL[c];
        ch.mixVolR = gainR[c];
    }

    const int clipped = writeFrames(acc.left, acc.right, frames, out);

    if (!ctx.autoGain)
        ctx.gain = 4096;
    else if (clipped > kClipAllowance)
        ctx.gain -= ctx.gain >> 8;
    else
        ctx.gain = std::min(ctx.gain + (ctx.gain >> 8) + 1, 4096);
}

} // namespace

int MOD__Mix(ModContext* ctx, void* out, int frames) {
    if (!ctx || !out || ctx->songType == MOD_SONG_NONE) return 0;
    auto* dst = static_cast<uint16_t*>(out);
    while (frames > 0) {
        const int n = std::min(frames, kRunFrames);
        mixRun(*ctx, dst, n);
        dst += 2 * n;
        frames -= n;
    }
    return -1;
}
