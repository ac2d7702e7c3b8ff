#include "gfx/GlowFilter.h"

#include <cstdint>
#include <vector>

namespace {
// Each component shifted right by `shift`, all three in their own bytes.
inline uint32_t scaledComponents(uint32_t p, int shift, uint32_t laneMask) {
    return (p >> shift) & laneMask;
}
} // namespace

void blurRows(BITMAP* src, BITMAP* dst, int shift) {
    const int n = 1 << shift;
    const int half = n / 2;
    const int width = dst->w;
    const int height = dst->h;
    if (width - half <= n || height <= n) return;
    const uint32_t lane = 0xFFu >> shift;
    const uint32_t laneMask = lane << 16 | lane << 8 | lane;

    // prefix[i] is the sum of the scaled components of the row's first i
    // pixels, modulo 2^32. The sum over a window is then one subtraction: the
    // window holds n values of at most 255 >> shift per component, so its
    // three sums never exceed 255 and share one word without carries between
    // them, and the modular difference of two prefixes is exactly that word.
    // This leaves a single add in the chain from pixel to pixel, and the
    // output loop has no chain at all, so the compiler can vectorise it.
    thread_local std::vector<uint32_t> prefix;
    prefix.resize(static_cast<size_t>(width) + 1);
    uint32_t* __restrict sums = prefix.data();

    for (int y = 0; y < height; ++y) {
        const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(src->line[y]);
        uint32_t* __restrict out = reinterpret_cast<uint32_t*>(dst->line[y]);
        sums[0] = 0;
        for (int i = 0; i < width; ++i)
            sums[i + 1] = sums[i] + scaledComponents(in[i], shift, laneMask);
        for (int x = half; x < width - half; ++x) {
            const uint32_t p = in[x];
            const uint32_t average = sums[x + half] - sums[x - half];
            // Half the pixel plus the average, per component; the masks clear
            // each component's lowest bit so no sum spills into its neighbour.
            const uint32_t t = ((p >> 1) & 0x7E7E7Fu) + (average & 0xFEFEFFu);
            // A component whose sum carried out of its byte becomes 255; the
            // carry bit itself stays in the byte above.
            out[x] = t | ((t & 0x01010100u) - ((t >> 8) & 0x00010101u));
        }
    }
}
