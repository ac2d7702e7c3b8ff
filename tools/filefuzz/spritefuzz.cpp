// SPDX-License-Identifier: MIT
// libFuzzer target for the sprite-sheet loading: the header check of
// gfx/BmpCheck and, for what it lets through, Allegro's own load_bitmap and
// the conversion to 32 bits, exactly as the game loads data/sprite.bmp
// (loadSpriteSheetFile). Allegro runs headless (SYSTEM_NONE). Allegro itself
// is the system library and carries no coverage or sanitizer of its own: a
// wild read inside it shows as a crash, not as an ASan report.
#include "FuzzFile.h"

#include "gfx/SpriteSheet.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installHeadlessAllegro();
    set_color_depth(32);
    return 0;
}

namespace {
// Allegro's loader carries no coverage, so every depth would look alike to
// the fuzzer and all but one sheet would drop out of the corpus. A branch per
// depth (and palette size) of the sheets that load keeps one input of each.
int depthClass(const uint8_t* data, size_t size) {
    if (size < 54) return 0;
    int bits = data[28] | data[29] << 8;
    int colours = data[46] | data[47] << 8;
    switch (bits) {
    case 1:
        return 1;
    case 4:
        return colours ? 2 : 3;
    case 8:
        return colours ? 4 : 5;
    case 16:
        return 6;
    case 24:
        return 7;
    case 32:
        return 8;
    default:
        return 9;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& in = fuzzFilePath("sheet_in.bmp");
    writeFuzzFile(in, data, size);
    BITMAP* sheet = nullptr;
    if (loadSpriteSheetFile(in.c_str(), 32, &sheet) == 0) {
        if (!sheet || sheet->w < kSheetMinWidth || sheet->h < kSheetMinHeight) std::abort();
        volatile int depth = depthClass(data, size);
        (void)depth;
        // Read the palette strip and the far corner as the game does.
        volatile int sum = getpixel(sheet, 8, 0) + getpixel(sheet, sheet->w - 1, sheet->h - 1);
        (void)sum;
        destroy_bitmap(sheet);
    }
    return 0;
}
