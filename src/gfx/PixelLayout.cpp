// SPDX-License-Identifier: MIT
#include "gfx/PixelLayout.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Sets, reads and applies the bit positions of red, green and blue in true-colour pixels. The
// first two functions write and read Allegro's global shifts, so checksumColour, which reads them
// on each call, expects a colour made under the layout still in force. convertPixelLayout takes
// both layouts from its caller instead, and both rely on relaid to move the bits.
void useGamePixelLayout() {
    _rgb_r_shift_32 = kGamePixelLayout.redShift;
    _rgb_g_shift_32 = kGamePixelLayout.greenShift;
    _rgb_b_shift_32 = kGamePixelLayout.blueShift;
    _rgb_a_shift_32 = 24;
    _rgb_r_shift_24 = kGamePixelLayout.redShift;
    _rgb_g_shift_24 = kGamePixelLayout.greenShift;
    _rgb_b_shift_24 = kGamePixelLayout.blueShift;
}

PixelLayout currentPixelLayout(int depth) {
    if (depth == 24) return {_rgb_r_shift_24, _rgb_g_shift_24, _rgb_b_shift_24};
    return {_rgb_r_shift_32, _rgb_g_shift_32, _rgb_b_shift_32};
}

int installHeadlessAllegro() {
    const int result = install_allegro(SYSTEM_NONE, &errno, atexit);
    if (result == 0) useGamePixelLayout();
    return result;
}

namespace {
uint32_t relaid(uint32_t p, PixelLayout from, PixelLayout to) {
    const uint32_t r = (p >> from.redShift) & 0xFFu;
    const uint32_t g = (p >> from.greenShift) & 0xFFu;
    const uint32_t b = (p >> from.blueShift) & 0xFFu;
    // The components were all lifted out first, so they can trade places: 0x00123456 taken from
    // shifts 16, 8, 0 to 0, 8, 16 becomes 0x00563412.
    return (p & 0xFF000000u) | r << to.redShift | g << to.greenShift | b << to.blueShift;
}
} // namespace

int checksumColour(int colour) {
    return static_cast<int>(
        relaid(static_cast<uint32_t>(colour), currentPixelLayout(32), PixelLayout{0, 8, 16}));
}

void convertPixelLayout(BITMAP* bmp, int x, int y, int w, int h, PixelLayout from, PixelLayout to) {
    if (from == to) return;
    const bool packed = bitmap_color_depth(bmp) == 24;
    for (int row = y; row < y + h; ++row) {
        // Rows are reached through the line pointers without clipping, so the rectangle must lie
        // wholly inside the bitmap.
        uint8_t* pixel = bmp->line[row] + (packed ? 3 : 4) * x;
        for (int col = 0; col < w; ++col) {
            if (packed) {
                // Three bytes, lowest first, as Allegro stores 24-bit pixels.
                const uint32_t p = relaid(pixel[0] | pixel[1] << 8 | pixel[2] << 16, from, to);
                pixel[0] = static_cast<uint8_t>(p);
                pixel[1] = static_cast<uint8_t>(p >> 8);
                pixel[2] = static_cast<uint8_t>(p >> 16);
                pixel += 3;
            } else {
                uint32_t p;
                // memcpy reads the word without breaking aliasing rules on the byte pointer.
                std::memcpy(&p, pixel, 4);
                p = relaid(p, from, to);
                std::memcpy(pixel, &p, 4);
                pixel += 4;
            }
        }
    }
}
