// SPDX-License-Identifier: MIT
// iconmake: paints the desktop icon from the game's own art.
//
//   iconmake SPRITE_SHEET.bmp OUT.png SIZE
//
// Cuts the hero's cell (falling, bow level, facing right: 16 x 16 pixels at
// (16, 32) of the sheet, see src/gfx/SpriteSheet.h) and writes it SIZE / 16
// times enlarged, each pixel a square block, as an RGBA PNG whose mask colour
// (magenta) is transparent. SIZE must be a whole multiple of 16, so pixel art
// stays sharp at every icon size. Exit status 0, or 1 with a line on stderr.
#include "PngWriter.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kCellX = 16;
constexpr int kCellY = 32;
constexpr int kCell = 16;

int fail(const char* what, const char* path) {
    std::fprintf(stderr, "iconmake: %s %s\n", what, path);
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SPRITE_SHEET.bmp OUT.png SIZE\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[3]);
    if (size < kCell || size > 1024 || size % kCell != 0)
        return fail("the size must be a multiple of 16 up to 1024, not", argv[3]);
    if (installHeadlessAllegro() != 0) return fail("cannot start", "Allegro");
    set_color_depth(32);
    set_color_conversion(COLORCONV_TOTAL);
    BITMAP* sheet = load_bitmap(argv[1], nullptr);
    if (!sheet || sheet->w < kCellX + kCell || sheet->h < kCellY + kCell)
        return fail("cannot read a sprite sheet from", argv[1]);
    const int scale = size / kCell;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int c = getpixel(sheet, kCellX + x / scale, kCellY + y / scale);
            uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            const bool clear = c == bitmap_mask_color(sheet);
            out[0] = clear ? 0 : static_cast<uint8_t>(getr32(c));
            out[1] = clear ? 0 : static_cast<uint8_t>(getg32(c));
            out[2] = clear ? 0 : static_cast<uint8_t>(getb32(c));
            out[3] = clear ? 0 : 255;
        }
    destroy_bitmap(sheet);
    if (!writePng(argv[2], size, size, rgba)) return fail("cannot write", argv[2]);
    return 0;
}
