// SPDX-License-Identifier: MIT
#include "sound/modplayer/ModSamplePrep.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace modplayer {

namespace {

// Frames are int8_t or int16_t; the steps below are the same for both.
template <typename Frame> void deltaDecode(Frame* f, int count) {
    Frame sum = 0;
    for (int i = 0; i < count; ++i) {
        // Wraps at the frame width, as the format defines it.
        sum = static_cast<Frame>(static_cast<uint16_t>(sum) + static_cast<uint16_t>(f[i]));
        f[i] = sum;
    }
}

// Ping-pong loops are unrolled once at load time: the loop's frames follow
// it mirrored, so the mixer only ever plays forward loops.
template <typename Frame> void unrollPingPong(Frame* f, int loopStart, int loopLength) {
    Frame* end = f + loopStart + loopLength;
    for (int i = 0; i < loopLength; ++i) end[i] = end[-1 - i];
}

template <typename Frame> void finishFrames(Frame* f, ModSample& s) {
    if (s.mixFlags & MOD_MIX_LOOPED) {
        // Frames after the loop end are never heard; the frame at the end
        // repeats the loop start so interpolation across the wrap is right.
        s.length = s.loopStart + s.loopLength;
        f[s.length] = f[s.loopStart];
        return;
    }
    // An unlooped sound decays to silence instead of stopping with a click,
    // and the last written frame is the interpolation guard for the end.
    int32_t v = s.length > 0 ? int32_t(f[s.length - 1]) * 4096 : 0;
    for (int i = 0; i <= kFadeFrames; ++i) {
        f[s.length + i] = static_cast<Frame>(v >> 12);
        v -= v >> 6;
    }
    s.length += kFadeFrames;
}

} // namespace

void prepareSample(ModSample& s, bool xm) {
    const bool looped = (s.fileType & 3) != 0;
    const bool pingPong = xm && (s.fileType & 2) != 0;
    const bool wide = xm && (s.fileType & 16) != 0;
    s.mixFlags = MOD_MIX_PLAYABLE | (looped ? MOD_MIX_LOOPED : 0) | (wide ? MOD_MIX_16BIT : 0);

    if (wide) {
        // Whole frames only: an odd trailing byte of a 16-bit sample is no
        // frame. The data is little-endian in the file.
        auto* bytes = static_cast<uint8_t*>(s.data);
        auto* f = static_cast<int16_t*>(s.data);
        const int count = s.length / 2;
        for (int i = 0; i < count; ++i)
            f[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        deltaDecode(f, count);
        s.length = count;
        s.loopStart /= 2;
        s.loopLength /= 2;
    } else if (xm) {
        deltaDecode(static_cast<int8_t*>(s.data), s.length);
    }

    // A 16-bit loop of a single byte has no frame left to repeat; playing it
    // as a loop would never advance, so it plays once instead.
    if (looped && s.loopLength == 0) {
        s.mixFlags &= ~MOD_MIX_LOOPED;
        s.loopStart = 0;
    }
    if (pingPong && (s.mixFlags & MOD_MIX_LOOPED)) {
        if (wide)
            unrollPingPong(static_cast<int16_t*>(s.data), s.loopStart, s.loopLength);
        else
            unrollPingPong(static_cast<int8_t*>(s.data), s.loopStart, s.loopLength);
        s.loopLength *= 2;
    }
    if (wide)
        finishFrames(static_cast<int16_t*>(s.data), s);
    else
        finishFrames(static_cast<int8_t*>(s.data), s);
}

void buildEnvelope(ModEnvPoint (&points)[MOD_ENV_POINTS], int numPoints, int& sustain,
                   int& loopStart, int& loopEnd, int& flags, uint8_t (&table)[MOD_ENV_TICKS]) {
    if (!(flags & MOD_ENV_ON)) return;
    for (ModEnvPoint& p : points) {
        p.x = std::min<uint16_t>(p.x, MOD_ENV_TICKS - 1);
        p.y = std::min<uint16_t>(p.y, 255);
    }
    for (int k = 0; k + 1 < numPoints; ++k) {
        const int x0 = points[k].x, y0 = points[k].y;
        const int dx = points[k + 1].x - x0, dy = points[k + 1].y - y0;
        // Points whose x falls back leave that stretch unwritten.
        for (int j = 0; j < dx; ++j) table[x0 + j] = static_cast<uint8_t>(y0 + j * dy / dx);
        if (k + 2 == numPoints) {
            for (int x = points[k + 1].x; x < MOD_ENV_TICKS; ++x)
                table[x] = static_cast<uint8_t>(points[k + 1].y);
        }
    }
    // One point has no segment to draw, but it still names a level: the
    // envelope holds it for its whole length (at 64, the instrument plays at
    // full volume; a panning point of 32 keeps the channel where it is).
    if (numPoints == 1) std::fill(std::begin(table), std::end(table), uint8_t(points[0].y));
    sustain = points[sustain].x;
    loopStart = points[loopStart].x;
    loopEnd = points[loopEnd].x;
    if (loopStart == loopEnd) flags &= ~MOD_ENV_LOOP;
}

} // namespace modplayer
