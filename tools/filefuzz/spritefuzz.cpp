// libFuzzer target for the sprite-sheet loading: the header check of
// gfx/BmpCheck and, for what it lets through, Allegro's own load_bitmap and
// the conversion to 32 bits, exactly as the game loads data/sprite.bmp
// (loadSpriteSheetFile). Allegro runs headless (SYSTEM_NONE). Allegro itself
// is the system library and carries no coverage or sanitizer of its own: a
// wild read inside it shows as a crash, not as an ASan report.
#include "FuzzFile.h"

#include "gfx/SpriteSheet.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& in = fuzzFilePath("sheet_in.bmp");
    writeFuzzFile(in, data, size);
    BITMAP* sheet = nullptr;
    if (loadSpriteSheetFile(in.c_str(), 32, &sheet) == 0) {
        if (!sheet || sheet->w < kSheetMinWidth || sheet->h < kSheetMinHeight) std::abort();
        // Read the palette strip and the far corner as the game does.
        volatile int sum = getpixel(sheet, 8, 0) + getpixel(sheet, sheet->w - 1, sheet->h - 1);
        (void)sum;
        destroy_bitmap(sheet);
    }
    return 0;
}
