// SPDX-License-Identifier: MIT
#include "gfx/FrameImage.h"

#include <cstring>

void copyRgba(const BITMAP* source, int x, int y, int w, int h, uint8_t* out) {
    for (int row = 0; row < h; ++row) {
        const uint8_t* pixel = source->line[y + row] + 4 * x;
        for (int col = 0; col < w; ++col, pixel += 4, out += 4) {
            uint32_t word;
            std::memcpy(&word, pixel, 4);
            out[0] = static_cast<uint8_t>(word >> 16);
            out[1] = static_cast<uint8_t>(word >> 8);
            out[2] = static_cast<uint8_t>(word);
            out[3] = 255;
        }
    }
}
