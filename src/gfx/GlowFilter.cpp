#include "gfx/GlowFilter.h"

#include <cstdint>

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

    for (int y = 0; y < height; ++y) {
        const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(src->line[y]);
        uint32_t* __restrict out = reinterpret_cast<uint32_t*>(dst->line[y]);
        // The window sum of each component. n values of at most 255 >> shift
        // never exceed 255, so the three sums share one word without carries
        // between them (the sums are exact, so "modulo 256" never bites); the
        // leaving pixel is subtracted before the entering one is added.
        uint32_t average = 0;
        for (int i = 0; i < n; ++i) average += scaledComponents(in[i], shift, laneMask);
        for (int x = half; x < width - half; ++x) {
            uint32_t p = in[x];
            // Half the pixel plus the average, per component; the masks clear
            // each component's lowest bit so no sum spills into its neighbour.
            uint32_t t = ((p >> 1) & 0x7E7E7Fu) + (average & 0xFEFEFFu);
            // A component whose sum carried out of its byte becomes 255; the
            // carry bit itself stays in the byte above.
            out[x] = t | ((t & 0x01010100u) - ((t >> 8) & 0x00010101u));
            average -= scaledComponents(in[x - half], shift, laneMask);
            average += scaledComponents(in[x + half], shift, laneMask);
        }
    }
}
