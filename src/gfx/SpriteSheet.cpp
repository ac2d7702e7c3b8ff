// SPDX-License-Identifier: MIT
#include "gfx/SpriteSheet.h"

#include "gfx/BmpCheck.h"

#include <cstdio>
#include <string>

namespace {
// The sheet is made at its file's size; the enlargement is kept as a named
// factor because every cut position of the layout is given at factor 1.
constexpr int kBlitScale = 1;

int failNull(const char* what) {
    std::printf("ERROR: NULL returned @ %s\n", what);
    return -5;
}
} // namespace

int loadSpriteSheetFile(const char* path, int depth, BITMAP** sheet) {
    // Allegro's loader trusts the file's header: only a consistent one reaches it.
    std::string why;
    BITMAP* fileSprite = nullptr;
    if (checkBmpFile(path, &why))
        fileSprite = load_bitmap(path, nullptr);
    else
        std::printf("ERROR: %s: %s\n", path, why.c_str());
    if (fileSprite && (fileSprite->w < kSheetMinWidth || fileSprite->h < kSheetMinHeight)) {
        // Cutting the fixed areas out of a smaller picture would reach past
        // its pixels, so such a file is refused like an unreadable one.
        std::printf("ERROR: %s is %dx%d, smaller than %dx%d\n", path, fileSprite->w, fileSprite->h,
                    kSheetMinWidth, kSheetMinHeight);
        destroy_bitmap(fileSprite);
        fileSprite = nullptr;
    }
    if (!fileSprite) {
        allegro_message("failed to open bitmap");
        return -3;
    }
    BITMAP* tmpSprite = create_bitmap_ex(depth, fileSprite->w, fileSprite->h);
    if (!tmpSprite) {
        destroy_bitmap(fileSprite);
        return failNull("create_bitmap_ex(iColorDepth, fileSprite->w, fileSprite->h)");
    }
    // Converts the file's pixels to the display depth.
    blit(fileSprite, tmpSprite, 0, 0, 0, 0, fileSprite->w, fileSprite->h);
    destroy_bitmap(fileSprite);

    int w = tmpSprite->w * kBlitScale;
    int h = tmpSprite->h * kBlitScale;
    BITMAP* scaled = create_bitmap_ex(depth, w, h);
    if (!scaled) {
        destroy_bitmap(tmpSprite);
        return failNull(
            "create_bitmap_ex(iColorDepth, tmpSprite->w*blitScale, tmpSprite->h*blitScale)");
    }
    stretch_blit(tmpSprite, scaled, 0, 0, tmpSprite->w, tmpSprite->h, 0, 0, w, h);
    destroy_bitmap(tmpSprite);
    *sheet = scaled;
    return 0;
}
