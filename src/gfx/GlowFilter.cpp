// SPDX-License-Identifier: MIT
#include "gfx/GlowFilter.h"

#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLOW_X86 1
#endif

namespace {
// What every row's blur needs to know, fixed for one call.
struct BlurShape {
    int shift;
    int half;
    int width;
    uint32_t laneMask; // 0xFF >> shift in each component's byte
};

// Each component shifted right by `shift`, all three in their own bytes.
inline uint32_t scaledComponents(uint32_t p, int shift, uint32_t laneMask) {
    return (p >> shift) & laneMask;
}

// One row, one pixel after the other. `sums` has room for width + 1 values.
void blurRowPlain(const uint32_t* __restrict in, uint32_t* __restrict out,
                  uint32_t* __restrict sums, const BlurShape& s) {
    // sums[i] is the sum of the scaled components of the row's first i
    // pixels, modulo 2^32. The sum over a window is then one subtraction: the
    // window holds n values of at most 255 >> shift per component, so its
    // three sums never exceed 255 and share one word without carries between
    // them, and the modular difference of two prefixes is exactly that word.
    // This leaves a single add in the chain from pixel to pixel, and the
    // output loop has no chain at all, so the compiler can vectorise it.
    sums[0] = 0;
    for (int i = 0; i < s.width; ++i)
        sums[i + 1] = sums[i] + scaledComponents(in[i], s.shift, s.laneMask);
    for (int x = s.half; x < s.width - s.half; ++x) {
        const uint32_t p = in[x];
        const uint32_t average = sums[x + s.half] - sums[x - s.half];
        // Half the pixel plus the average, per component; the masks clear
        // each component's lowest bit so no sum spills into its neighbour.
        const uint32_t t = ((p >> 1) & 0x7E7E7Fu) + (average & 0xFEFEFFu);
        // A component whose sum carried out of its byte becomes 255; the
        // carry bit itself stays in the byte above.
        out[x] = t | ((t & 0x01010100u) - ((t >> 8) & 0x00010101u));
    }
}

void blurRowsPlain(BITMAP* src, BITMAP* dst, int firstRow, const BlurShape& s) {
    thread_local std::vector<uint32_t> prefix;
    prefix.resize(static_cast<size_t>(s.width) + 1);
    for (int y = firstRow; y < dst->h; ++y)
        blurRowPlain(reinterpret_cast<const uint32_t*>(src->line[y]),
                     reinterpret_cast<uint32_t*>(dst->line[y]), prefix.data(), s);
}

#ifdef GLOW_X86

bool vectorGlowOn = true;

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && vectorGlowOn;
}

#define GLOW_AVX2 __attribute__((target("avx2")))
#define GLOW_INLINE inline __attribute__((always_inline))

constexpr int kLanes = 8;
// Pixels of a row that one step of either pass takes: a 128-bit half.
constexpr int kStep = 4;

// Four registers, each holding four pixels of row r in its lower half and
// four of row r + 4 in its upper half, turned into four registers of one
// pixel position each (register k: pixel k of rows 0 to 3, then of rows 4
// to 7); the same call turns them back. The two halves never mix, which
// keeps the shuffles to eight.
GLOW_AVX2 GLOW_INLINE void transpose4(__m256i v[kStep]) {
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]), t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]), t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm256_unpacklo_epi64(t0, t2);
    v[1] = _mm256_unpackhi_epi64(t0, t2);
    v[2] = _mm256_unpacklo_epi64(t1, t3);
    v[3] = _mm256_unpackhi_epi64(t1, t3);
}

// Of the pixels first to first + 3, those that lie in [from, to), as a mask
// for the masked loads and stores.
GLOW_AVX2 GLOW_INLINE __m128i pixelsWithin(int first, int from, int to) {
    const __m128i x = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
    return _mm_andnot_si128(_mm_cmpgt_epi32(_mm_set1_epi32(from), x),
                            _mm_cmpgt_epi32(_mm_set1_epi32(to), x));
}

GLOW_AVX2 GLOW_INLINE __m256i halves(__m128i lower, __m128i upper) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lower), upper, 1);
}

GLOW_AVX2 GLOW_INLINE __m128i load4(const uint32_t* row, int x) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
}

GLOW_AVX2 GLOW_INLINE __m128i load4(const uint32_t* row, int x, __m128i mask) {
    return _mm_maskload_epi32(reinterpret_cast<const int*>(row + x), mask);
}

GLOW_AVX2 GLOW_INLINE void store4(uint32_t* row, int x, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
}

GLOW_AVX2 GLOW_INLINE void store4(uint32_t* row, int x, __m128i v, __m128i mask) {
    _mm_maskstore_epi32(reinterpret_cast<int*>(row + x), mask, v);
}

// Eight rows at once: the same arithmetic as blurRowPlain, with row r in
// lane r of every register. A first pass turns the rows into columns of
// eight pixels (`columns`) and sums them up (`sums`, offset by half so
// that the windows of the unwritten edge pixels stay inside it); a second
// computes every written pixel from them and turns the columns back into
// rows. Each pass takes four pixel positions of the eight rows at a step,
// as 128-bit halves, which needs fewer shuffles than eight positions in
// whole registers. At the game's 384-pixel rows both buffers hold 12 KB
// each and mostly stay in the first-level cache between the passes.
GLOW_AVX2 void blurEightRows(const uint32_t* const in[kLanes], uint32_t* const out[kLanes],
                             __m256i* columns, __m256i* sums, const BlurShape& s) {
    const __m128i shift = _mm_cvtsi32_si128(s.shift);
    const __m256i laneMask = _mm256_set1_epi32(static_cast<int>(s.laneMask));
    const int width = s.width, half = s.half;

    __m256i* prefix = sums + half;
    __m256i total = _mm256_setzero_si256();
    prefix[0] = total;
    for (int x0 = 0; x0 < width; x0 += kStep) {
        __m256i v[kStep];
        if (x0 + kStep <= width) {
            for (int r = 0; r < kStep; ++r) v[r] = halves(load4(in[r], x0), load4(in[r + 4], x0));
        } else {
            // Past the row's end nothing may be read; those lanes stay 0.
            const __m128i inside = pixelsWithin(x0, 0, width);
            for (int r = 0; r < kStep; ++r)
                v[r] = halves(load4(in[r], x0, inside), load4(in[r + 4], x0, inside));
        }
        transpose4(v);
        for (int k = 0; k < kStep; ++k) {
            columns[x0 + k] = v[k];
            total =
                _mm256_add_epi32(total, _mm256_and_si256(_mm256_srl_epi32(v[k], shift), laneMask));
            prefix[x0 + k + 1] = total;
        }
    }

    const __m256i halfMask = _mm256_set1_epi32(0x7E7E7F);
    const __m256i averageMask = _mm256_set1_epi32(0xFEFEFF);
    const __m256i carries = _mm256_set1_epi32(0x01010100);
    const int from = half, to = width - half;
    for (int x0 = from / kStep * kStep; x0 < to; x0 += kStep) {
        __m256i v[kStep];
        for (int k = 0; k < kStep; ++k) {
            const int x = x0 + k;
            const __m256i average = _mm256_sub_epi32(prefix[x + half], prefix[x - half]);
            const __m256i t =
                _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(columns[x], 1), halfMask),
                                 _mm256_and_si256(average, averageMask));
            // (t & 0x01010100) - ((t >> 8) & 0x00010101), with one mask.
            const __m256i c = _mm256_and_si256(t, carries);
            v[k] = _mm256_or_si256(t, _mm256_sub_epi32(c, _mm256_srli_epi32(c, 8)));
        }
        transpose4(v);
        if (x0 >= from && x0 + kStep <= to) {
            for (int r = 0; r < kStep; ++r) {
                store4(out[r], x0, _mm256_castsi256_si128(v[r]));
                store4(out[r + 4], x0, _mm256_extracti128_si256(v[r], 1));
            }
        } else {
            const __m128i written = pixelsWithin(x0, from, to);
            for (int r = 0; r < kStep; ++r) {
                store4(out[r], x0, _mm256_castsi256_si128(v[r]), written);
                store4(out[r + 4], x0, _mm256_extracti128_si256(v[r], 1), written);
            }
        }
    }
}

// Blurs the bitmap's rows eight at a time while eight are left; returns how
// many rows it did.
GLOW_AVX2 int blurRowsAvx2(BITMAP* src, BITMAP* dst, const BlurShape& s) {
    const int rows = dst->h / kLanes * kLanes;
    if (rows == 0) return 0;
    const size_t blocksWide = static_cast<size_t>(s.width + kStep - 1) / kStep * kStep;
    // Columns and sums as 32-bit words, eight per column; the sums reach
    // half a window beyond both ends of the row.
    thread_local std::vector<uint32_t> columnWords, sumWords;
    const size_t sumCount = blocksWide + 1 + 2 * static_cast<size_t>(s.half);
    columnWords.resize(blocksWide * kLanes + kLanes);
    sumWords.resize(sumCount * kLanes + kLanes);
    auto aligned = [](std::vector<uint32_t>& words) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(words.data());
        return reinterpret_cast<__m256i*>((at + 31) & ~uintptr_t(31));
    };
    __m256i* columns = aligned(columnWords);
    __m256i* sums = aligned(sumWords);

    for (int y = 0; y < rows; y += kLanes) {
        const uint32_t* in[kLanes];
        uint32_t* out[kLanes];
        for (int r = 0; r < kLanes; ++r) {
            in[r] = reinterpret_cast<const uint32_t*>(src->line[y + r]);
            out[r] = reinterpret_cast<uint32_t*>(dst->line[y + r]);
        }
        blurEightRows(in, out, columns, sums, s);
    }
    return rows;
}

#endif

} // namespace

void useVectorGlow(bool on) {
#ifdef GLOW_X86
    vectorGlowOn = on;
#else
    (void)on;
#endif
}

void blurRows(BITMAP* src, BITMAP* dst, int shift) {
    const int n = 1 << shift;
    const int half = n / 2;
    const int width = dst->w;
    const int height = dst->h;
    if (width - half <= n || height <= n) return;
    const uint32_t lane = 0xFFu >> shift;
    const BlurShape shape{shift, half, width, lane << 16 | lane << 8 | lane};
    int done = 0;
#ifdef GLOW_X86
    if (hasAvx2()) done = blurRowsAvx2(src, dst, shape);
#endif
    blurRowsPlain(src, dst, done, shape);
}
