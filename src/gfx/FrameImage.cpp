// SPDX-License-Identifier: MIT
#include "gfx/FrameImage.h"
#include "gfx/PixelLayout.h"

#include <bit>
#include <cstring>

namespace {
// Every pixel of the rectangle read as a whole word and handed with its
// four output bytes to convert, which the compiler inlines and vectorises.
template <typename Convert>
void copyWords(const BITMAP* source, int x, int y, int w, int h, uint8_t* out, Convert convert) {
    for (int row = 0; row < h; ++row) {
        const uint8_t* pixels = source->line[y + row] + 4 * x;
        uint8_t* bytes = out + static_cast<size_t>(row) * w * 4;
        for (int col = 0; col < w; ++col) {
            uint32_t word;
            std::memcpy(&word, pixels + 4 * col, 4);
            convert(word, bytes + 4 * col);
        }
    }
}
} // namespace

void copyRgba(const BITMAP* source, int x, int y, int w, int h, uint8_t* out) {
    // The layout the pixels were drawn in: Allegro's, which every entry sets
    // to the game's before it draws anything.
    const PixelLayout layout = currentPixelLayout(32);
    if (std::endian::native == std::endian::little && layout == kGamePixelLayout) {
        // The game's layout, the shifts known: one word out per word in,
        // which vectorises also in WebAssembly (the byte stores with shifts
        // read at run time below do not there, and cost the page about 200
        // us a frame in chromium's profile).
        copyWords(source, x, y, w, h, out, [](uint32_t word, uint8_t* bytes) {
            const uint32_t rgba =
                0xFF000000u | (word >> 16 & 0xFFu) | (word & 0xFF00u) | (word & 0xFFu) << 16;
            std::memcpy(bytes, &rgba, 4);
        });
        return;
    }
    // Any other layout: the bytes R, G, B, 255 out, the shifts the same for
    // every pixel.
    copyWords(source, x, y, w, h, out, [layout](uint32_t word, uint8_t* bytes) {
        bytes[0] = static_cast<uint8_t>(word >> layout.redShift);
        bytes[1] = static_cast<uint8_t>(word >> layout.greenShift);
        bytes[2] = static_cast<uint8_t>(word >> layout.blueShift);
        bytes[3] = 255;
    });
}
