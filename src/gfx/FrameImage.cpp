// SPDX-License-Identifier: MIT
#include "gfx/FrameImage.h"

#include <bit>
#include <cstring>

// Converts row by row through the bitmap's line pointers and packs the output rows without
// padding, w * 4 bytes apart. Nothing is clipped, and a zero width or height writes nothing.
void copyRgba(const BITMAP* source, int x, int y, int w, int h, uint8_t* out) {
    for (int row = 0; row < h; ++row) {
        const uint8_t* pixels = source->line[y + row] + 4 * x;
        uint8_t* bytes = out + static_cast<size_t>(row) * w * 4;
        if constexpr (std::endian::native == std::endian::little) {
            // Whole words, which the compiler vectorises: 0x00RRGGBB in,
            // the bytes R, G, B, 255 out (0xFFBBGGRR read as a word).
            for (int col = 0; col < w; ++col) {
                uint32_t word;
                std::memcpy(&word, pixels + 4 * col, 4);
                // For example 0x00102030 becomes 0xFF302010, which a little-endian store lays out
                // as 10 20 30 FF.
                const uint32_t rgba = ((word >> 16) & 0xFFu) | (word & 0xFF00u) |
                                      ((word & 0xFFu) << 16) | 0xFF000000u;
                std::memcpy(bytes + 4 * col, &rgba, 4);
            }
        } else {
            for (int col = 0; col < w; ++col) {
                uint32_t word;
                std::memcpy(&word, pixels + 4 * col, 4);
                // Shifting the word's value, not indexing its bytes, gives the same output order
                // here; each cast drops the higher bits.
                bytes[4 * col] = static_cast<uint8_t>(word >> 16);
                bytes[4 * col + 1] = static_cast<uint8_t>(word >> 8);
                bytes[4 * col + 2] = static_cast<uint8_t>(word);
                bytes[4 * col + 3] = 255;
            }
        }
    }
}
