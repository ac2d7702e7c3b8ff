// SPDX-License-Identifier: MIT
#include "core/Random.h"

#include <cstdint>

namespace {
// Holds four generator states, which randSeed sets and randNext advances; a draw stores the full
// 32-bit state but returns only its low 15 bits.
uint32_t gStreams[4] = {0x12345678u, 1u, 2u, 3u};
}

int randNext(int stream) {
    if (stream < 0 || stream > 3) return 0;
    uint32_t s = gStreams[stream];
    s = (s << 16) | (s >> 16);
    // After randSeed(0) the first draw from stream 0 is 1549.
    s = s * 4649u + 1549u;
    gStreams[stream] = s;
    return static_cast<int>(s & 0x7FFFu);
}

void randSeed(int seed) {
    uint32_t base = static_cast<uint32_t>(seed);
    gStreams[0] = base;
    gStreams[1] = base + 1234567u;
    gStreams[2] = base + 2469134u;
    gStreams[3] = base + 3703701u;
}

uint32_t randState(int stream) {
    if (stream < 0 || stream > 3) return 0;
    return gStreams[stream];
}
