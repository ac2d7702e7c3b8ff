// SPDX-License-Identifier: MIT
#include "sound/modplayer/ModMixKernels.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MODPLAYER_X86 1
#endif

namespace modplayer {
namespace {

template <typename Frame, bool Left, bool Right>
void mixScalar(const Frame* data, uint64_t p, uint64_t step, int frames, int gl, int gr,
               int32_t* left, int32_t* right) {
    for (int k = 0; k < frames; ++k) {
        const int s = interpolate(data, p);
        if (Left) left[k] += s * gl >> 12;
        if (Right) right[k] += s * gr >> 12;
        p += step;
    }
}

template <typename Frame> void mixScalarSides(const MixSpan& s, uint64_t p, int first, int frames) {
    const auto* data = static_cast<const Frame*>(s.data);
    int32_t* l = s.accL + first;
    int32_t* r = s.accR + first;
    if (s.left && s.right)
        mixScalar<Frame, true, true>(data, p, s.step, frames, s.gainL, s.gainR, l, r);
    else if (s.left)
        mixScalar<Frame, true, false>(data, p, s.step, frames, s.gainL, s.gainR, l, r);
    else if (s.right)
        mixScalar<Frame, false, true>(data, p, s.step, frames, s.gainL, s.gainR, l, r);
}

int writeScalar(const int32_t* left, const int32_t* right, int frames, uint16_t* out) {
    int clipped = 0;
    for (int k = 0; k < frames; ++k) {
        const int l = left[k], r = right[k];
        clipped += (l > 32767 || l < -32767) + (r > 32767 || r < -32767);
        out[2 * k] = uint16_t(std::clamp(l, -32767, 32767) + 32768);
        out[2 * k + 1] = uint16_t(std::clamp(r, -32767, 32767) + 32768);
    }
    return clipped;
}

#ifdef MODPLAYER_X86

bool vectorKernelsOn = true;

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && vectorKernelsOn;
}

#define MODPLAYER_AVX2 __attribute__((target("avx2")))

// Interpolates eight frames from their values and their neighbours' and adds
// them, at the channel's gains, to the accumulators.
template <bool Left, bool Right>
MODPLAYER_AVX2 inline __attribute__((always_inline)) void
accumulate8(__m256i a, __m256i next, __m256i fraction, __m256i vgl, __m256i vgr, int32_t* left,
            int32_t* right) {
    const __m256i s = _mm256_add_epi32(
        a, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(next, a), fraction), 12));
    if (Left) {
        __m256i* at = reinterpret_cast<__m256i*>(left);
        const __m256i v = _mm256_srai_epi32(_mm256_mullo_epi32(s, vgl), 12);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), v));
    }
    if (Right) {
        __m256i* at = reinterpret_cast<__m256i*>(right);
        const __m256i v = _mm256_srai_epi32(_mm256_mullo_epi32(s, vgr), 12);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), v));
    }
}

// Eight consecutive frames of a sample, from `first` on, as 32-bit values.
template <bool Wide>
MODPLAYER_AVX2 inline __attribute__((always_inline)) __m256i load8(const void* data,
                                                                   uint32_t first) {
    if (Wide)
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(
            reinterpret_cast<const __m128i*>(static_cast<const int16_t*>(data) + first)));
    return _mm256_slli_epi32(_mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                 static_cast<const int8_t*>(data) + first))),
                             8);
}

// Eight frames at a time. With a step of at most `Reach` frames (1, 2 or 4)
// the eight frames and their neighbours lie within 8 x Reach + 1 consecutive
// frames: a few short loads and lane shuffles fetch them (quicker than a
// gather up to four windows of eight). Faster steps (Reach 0) gather each
// frame together with its neighbour (a 32-bit load at the frame's address).
//
// Each block starts from its first frame's 32.32 position; the lanes hold
// their 20.12 offsets from that frame, which are the whole 20.12 steps plus
// the carry out of the 20 bits below them, exactly as the scalar form's
// 64-bit additions give. Steps up to kMaxVectorStep keep the offsets in 31
// bits.
template <bool Wide, int Reach, bool Left, bool Right>
MODPLAYER_AVX2 void mixBlocksAvx2(const void* data, uint64_t p, uint64_t step, int blocks, int gl,
                                  int gr, int32_t* left, int32_t* right) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i wholeSteps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(step >> 20)));
    const __m256i fineSteps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(step & 0xFFFFF)));
    const __m256i fractionMask = _mm256_set1_epi32(0xFFF);
    const __m256i vgl = _mm256_set1_epi32(gl), vgr = _mm256_set1_epi32(gr);
    for (int b = 0; b < blocks; ++b, p += step * 8) {
        const uint32_t first = uint32_t(p >> 32);
        const __m256i carry =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(int(p & 0xFFFFF)), fineSteps), 20);
        const __m256i offset = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_set1_epi32(int(p >> 20 & 0xFFF)), wholeSteps), carry);
        const __m256i lane = _mm256_srli_epi32(offset, 12);
        const __m256i fraction = _mm256_and_si256(offset, fractionMask);
        __m256i a, next;
        if (Reach > 0) {
            a = _mm256_permutevar8x32_epi32(load8<Wide>(data, first), lane);
            next = _mm256_permutevar8x32_epi32(load8<Wide>(data, first + 1), lane);
            for (int w = 1; w < Reach; ++w) {
                // Lanes 8w and up of the window come from the next eight frames.
                const __m256i upper = _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(8 * w - 1));
                a = _mm256_blendv_epi8(
                    a, _mm256_permutevar8x32_epi32(load8<Wide>(data, first + 8 * w), lane), upper);
                next = _mm256_blendv_epi8(
                    next, _mm256_permutevar8x32_epi32(load8<Wide>(data, first + 8 * w + 1), lane),
                    upper);
            }
        } else {
            const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(int(first)), lane);
            if (Wide) {
                const __m256i pair =
                    _mm256_i32gather_epi32(static_cast<const int*>(data), index, 2);
                a = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
                next = _mm256_srai_epi32(pair, 16);
            } else {
                const __m256i pair =
                    _mm256_i32gather_epi32(static_cast<const int*>(data), index, 1);
                a = _mm256_slli_epi32(_mm256_srai_epi32(_mm256_slli_epi32(pair, 24), 24), 8);
                next = _mm256_slli_epi32(_mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 24), 8);
            }
        }
        accumulate8<Left, Right>(a, next, fraction, vgl, vgr, left + 8 * b, right + 8 * b);
    }
}

template <bool Wide, int Reach> int mixBlocksSides(const MixSpan& s, int blocks) {
    if (blocks <= 0) return 0;
    if (s.left && s.right)
        mixBlocksAvx2<Wide, Reach, true, true>(s.data, s.position, s.step, blocks, s.gainL, s.gainR,
                                               s.accL, s.accR);
    else if (s.left)
        mixBlocksAvx2<Wide, Reach, true, false>(s.data, s.position, s.step, blocks, s.gainL,
                                                s.gainR, s.accL, s.accR);
    else if (s.right)
        mixBlocksAvx2<Wide, Reach, false, true>(s.data, s.position, s.step, blocks, s.gainL,
                                                s.gainR, s.accL, s.accR);
    return blocks * 8;
}

// Whole blocks of eight frames, from the span's start, whose reads stay
// within the sample when each reads fewer than `ahead` frames past the frame
// of its first position.
int blocksWithin(const MixSpan& s, uint64_t ahead) {
    const uint64_t readable = uint64_t(s.sampleFrames) + 1;
    if (readable <= ahead) return 0;
    const uint64_t limit = (readable - ahead) << 32; // first positions must stay below
    if (s.position >= limit) return 0;
    const uint64_t blocks = uint64_t(s.frames / 8);
    if (blocks == 0) return 0;
    // Usually every block fits; the division is for spans near the end.
    const uint64_t blockStep = s.step * 8;
    const uint64_t room = limit - s.position;
    if ((blocks - 1) * blockStep < room) return int(blocks);
    return int(std::min<uint64_t>((room + blockStep - 1) / blockStep, blocks));
}

// Steps above 2^16 frames per output frame would overflow the lanes' offsets;
// no real song comes near them, and the plain form takes them.
constexpr uint64_t kMaxVectorStep = uint64_t(1) << 48;
constexpr uint64_t kOneFrame = uint64_t(1) << 32;

// Mixes the span's first whole blocks of eight frames with the fastest form
// its step allows; returns the frames done.
int mixBlocks(const MixSpan& s) {
    if (s.step <= kOneFrame)
        return s.wide ? mixBlocksSides<true, 1>(s, blocksWithin(s, 9))
                      : mixBlocksSides<false, 1>(s, blocksWithin(s, 9));
    if (s.step <= 2 * kOneFrame)
        return s.wide ? mixBlocksSides<true, 2>(s, blocksWithin(s, 17))
                      : mixBlocksSides<false, 2>(s, blocksWithin(s, 17));
    if (s.step <= 4 * kOneFrame)
        return s.wide ? mixBlocksSides<true, 4>(s, blocksWithin(s, 33))
                      : mixBlocksSides<false, 4>(s, blocksWithin(s, 33));
    if (s.step > kMaxVectorStep) return 0;
    // A gather reads 32 bits at each frame: an 8-bit frame's three successors.
    const uint64_t lastLane = (s.step * 7 + kOneFrame - 1) >> 32;
    return s.wide ? mixBlocksSides<true, 0>(s, blocksWithin(s, lastLane + 2))
                  : mixBlocksSides<false, 0>(s, blocksWithin(s, lastLane + 4));
}

MODPLAYER_AVX2 int writeAvx2(const int32_t* left, const int32_t* right, int frames, uint16_t* out) {
    const __m256i high = _mm256_set1_epi32(32767), low = _mm256_set1_epi32(-32767);
    const __m256i flip = _mm256_set1_epi16(int16_t(0x8000));
    int clipped = 0;
    int k = 0;
    for (; k + 8 <= frames; k += 8) {
        __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + k));
        __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + k));
        clipped += __builtin_popcount(unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_or_si256(_mm256_cmpgt_epi32(l, high), _mm256_cmpgt_epi32(low, l))))));
        clipped += __builtin_popcount(unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_or_si256(_mm256_cmpgt_epi32(r, high), _mm256_cmpgt_epi32(low, r))))));
        l = _mm256_min_epi32(_mm256_max_epi32(l, low), high);
        r = _mm256_min_epi32(_mm256_max_epi32(r, low), high);
        // Interleave left and right; the packing keeps each 128-bit half in order.
        const __m256i frames16 =
            _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k),
                            _mm256_xor_si256(frames16, flip));
    }
    return clipped + writeScalar(left + k, right + k, frames - k, out + 2 * k);
}

#endif

} // namespace

void useVectorKernels(bool on) {
#ifdef MODPLAYER_X86
    vectorKernelsOn = on;
#else
    (void)on;
#endif
}

void mixSpan(const MixSpan& s) {
    int done = 0;
#ifdef MODPLAYER_X86
    if (hasAvx2()) done = mixBlocks(s);
#endif
    if (done == s.frames) return;
    const uint64_t p = s.position + uint64_t(done) * s.step;
    if (s.wide)
        mixScalarSides<int16_t>(s, p, done, s.frames - done);
    else
        mixScalarSides<int8_t>(s, p, done, s.frames - done);
}

int writeFrames(const int32_t* left, const int32_t* right, int frames, uint16_t* out) {
#ifdef MODPLAYER_X86
    if (hasAvx2()) return writeAvx2(left, right, frames, out);
#endif
    return writeScalar(left, right, frames, out);
}

} // namespace modplayer
