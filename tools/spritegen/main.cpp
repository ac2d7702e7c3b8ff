// SPDX-License-Identifier: MIT
// spritegen: builds the game's sprite sheet from the art sources.
//
//   spritegen ART_FOLDER OUT.bmp [PREVIEW.bmp SCALE]
//
// Reads the pixel maps of ART_FOLDER (see ArtBook.h), paints the sheet and
// writes it as a 24-bit BMP; transparent areas hold the mask colour. The
// optional preview is the sheet enlarged SCALE times over a checkerboard, so
// the transparent parts show.
#include "ArtBook.h"
#include "Painter.h"
#include "SheetArt.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {
int writePreview(BITMAP* sheet, const char* path, int scale) {
    BITMAP* big = create_bitmap_ex(32, sheet->w * scale, sheet->h * scale);
    if (!big) return -1;
    for (int y = 0; y < big->h; ++y)
        for (int x = 0; x < big->w; ++x) {
            int c = getpixel(sheet, x / scale, y / scale);
            if (c == kMask) c = ((x / 8 + y / 8) & 1) ? rgb(70, 70, 80) : rgb(96, 96, 108);
            putpixel(big, x, y, c);
        }
    int result = save_bitmap(path, big, nullptr);
    destroy_bitmap(big);
    return result;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s ART_FOLDER OUT.bmp [PREVIEW.bmp SCALE]\n", argv[0]);
        return 2;
    }
    if (installHeadlessAllegro() != 0) {
        std::fprintf(stderr, "spritegen: Allegro could not start\n");
        return 1;
    }
    set_color_depth(32);
    ArtBook book;
    BITMAP* sheet = nullptr;
    try {
        readArtFolder(argv[1], book);
        sheet = paintSheet(book);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spritegen: %s\n", e.what());
        return 1;
    }
    if (!sheet || save_bitmap(argv[2], sheet, nullptr) != 0) {
        std::fprintf(stderr, "spritegen: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 5) {
        int scale = std::atoi(argv[4]);
        if (scale < 1 || scale > 8 || writePreview(sheet, argv[3], scale) != 0) {
            std::fprintf(stderr, "spritegen: cannot write the preview %s\n", argv[3]);
            return 1;
        }
    }
    destroy_bitmap(sheet);
    return 0;
}
