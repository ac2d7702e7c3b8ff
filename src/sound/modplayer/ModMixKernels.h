// SPDX-License-Identifier: MIT
// The mixer's inner loops: resampling one channel's sample into the run's
// accumulator, and turning the accumulator into output frames. Each has a
// plain C++ form and, where the processor has AVX2 (checked once at run
// time), an eight-frames-at-a-time form with exactly the same results. Only
// the mixer (ModMixer.cpp) calls them.
#pragma once

#include <cstdint>

namespace modplayer {

// 8-bit frames count as the top byte of a 16-bit value.
inline int frameValue(int8_t v) {
    return v * 256;
}
inline int frameValue(int16_t v) {
    return v;
}

// The sample's value at a 32.32 position: linear interpolation, with a
// 12-bit weight, between the frame there and the next one, which must exist.
template <typename Frame> inline int interpolate(const Frame* data, uint64_t p) {
    const uint64_t i = p >> 32;
    const int f = int(p >> 20 & 0xFFF);
    const int a = frameValue(data[i]);
    return a + ((frameValue(data[i + 1]) - a) * f >> 12);
}

// One stretch of a channel's frames on which the position stays below the
// sample's end, so no loop or end test is needed per frame.
struct MixSpan {
    const void* data;  // int8_t or int16_t frames
    bool wide;         // 16-bit frames
    uint64_t position; // 32.32 of the first frame
    uint64_t step;     // 32.32
    int frames;
    int sampleFrames; // frames 0..sampleFrames may be read (the last is the guard)
    int gainL, gainR; // 4096 = unity
    bool left, right; // sides to mix
    int32_t* accL;
    int32_t* accR;
};

// Interpolates the span's frames linearly and adds value x gain >> 12 to
// the accumulator of each side that is mixed.
void mixSpan(const MixSpan& span);

// Turns the eight-frame forms off (or back on where the processor has
// them), so that tests can hold both forms to the same results.
void useVectorKernels(bool on);

// Clamps each accumulated value to -32767..32767 and writes the frames as
// unsigned 16-bit values (signed + 32768), left first. Returns how many
// values had to be clamped.
int writeFrames(const int32_t* left, const int32_t* right, int frames, uint16_t* out);

} // namespace modplayer
