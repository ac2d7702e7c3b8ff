// SPDX-License-Identifier: MIT
// iconmake: paints the game's icons from its own art, and names its colours.
//
//   iconmake SPRITE_SHEET.bmp OUT.png SIZE
//   iconmake --palette SPRITE_SHEET.bmp OUT.txt
//
// The first cuts the hero's cell (falling, bow level, facing right: 16 x 16
// pixels at (16, 32) of the sheet, see src/gfx/SpriteSheet.h) and writes it
// SIZE / 16 times enlarged, each pixel a square block, as an RGBA PNG whose
// mask colour (magenta) is transparent. SIZE must be a whole multiple of 16,
// so pixel art stays sharp at every icon size. The desktop icons (dist/) and
// the browser build's (web/) are made so.
//
// The second writes the sheet's eight palette colours (the pixels at (8..15,
// 0), which the game reads as its palette, the first being the colour it
// clears the screen with) as "#rrggbb" lines: the browser build's manifest
// takes its theme colours from them.
//
// Exit status 0, or 1 with a line on stderr (2 for a wrong command line).
#include "PngWriter.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kCellX = 16;
constexpr int kCellY = 32;
constexpr int kCell = 16;
constexpr int kPaletteX = 8;
constexpr int kPaletteSize = 8;

int fail(const char* what, const char* path) {
    std::fprintf(stderr, "iconmake: %s %s\n", what, path);
    return 1;
}

// The sheet in 32-bit colour, or null when it cannot be read or is smaller
// than the hero's cell, which lies beyond the palette.
BITMAP* loadSheet(const char* path) {
    if (installHeadlessAllegro() != 0) return nullptr;
    set_color_depth(32);
    set_color_conversion(COLORCONV_TOTAL);
    BITMAP* sheet = load_bitmap(path, nullptr);
    if (sheet && (sheet->w < kCellX + kCell || sheet->h < kCellY + kCell)) {
        destroy_bitmap(sheet);
        return nullptr;
    }
    return sheet;
}

int writeIcon(const char* sheetPath, const char* outPath, const char* sizeText) {
    const int size = std::atoi(sizeText);
    if (size < kCell || size > 1024 || size % kCell != 0)
        return fail("the size must be a multiple of 16 up to 1024, not", sizeText);
    BITMAP* sheet = loadSheet(sheetPath);
    if (!sheet) return fail("cannot read a sprite sheet from", sheetPath);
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
    if (!writePng(outPath, size, size, rgba)) return fail("cannot write", outPath);
    return 0;
}

int writePalette(const char* sheetPath, const char* outPath) {
    BITMAP* sheet = loadSheet(sheetPath);
    if (!sheet) return fail("cannot read a sprite sheet from", sheetPath);
    char lines[kPaletteSize * 8 + 1] = {};
    for (int i = 0; i < kPaletteSize; ++i) {
        const int c = getpixel(sheet, kPaletteX + i, 0);
        std::snprintf(lines + i * 8, 9, "#%02x%02x%02x\n", getr32(c), getg32(c), getb32(c));
    }
    destroy_bitmap(sheet);
    std::FILE* out = std::fopen(outPath, "wb");
    if (!out) return fail("cannot write", outPath);
    const bool written = std::fwrite(lines, 1, std::strlen(lines), out) == std::strlen(lines);
    if (std::fclose(out) != 0 || !written) return fail("cannot write", outPath);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--palette") == 0) return writePalette(argv[2], argv[3]);
    if (argc == 4 && argv[1][0] != '-') return writeIcon(argv[1], argv[2], argv[3]);
    std::fprintf(
        stderr,
        "usage: %s SPRITE_SHEET.bmp OUT.png SIZE\n       %s --palette SPRITE_SHEET.bmp OUT.txt\n",
        argv[0], argv[0]);
    return 2;
}
