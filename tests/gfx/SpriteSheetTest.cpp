// SPDX-License-Identifier: MIT
#include "HeadlessGfx.h"
#include "gfx/SpriteSheet.h"
#include "support/RegressFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
// Loads sprite sheets written by the tests, built for the game or kept from fuzzing, and checks
// their pixels, size and palette, or that they are refused. writeSheet paints a picture from this
// colour table, and the tests compare what was loaded with the same table. A sheet must be loaded
// before readPalette, which takes the eight colours from row 0, x 8 to 15; clearForNextFrame then
// clears to the first of them. Loading gives 0 on success and -3 for a refused file, whose sheet
// pointer stays null.
const int kStrip[8][3] = {{8, 8, 22},    {200, 0, 0}, {0, 200, 0},  {0, 0, 200},
                          {255, 255, 0}, {1, 2, 3},   {90, 60, 30}, {255, 255, 255}};

std::string tempPath(const char* name) {
    // TempDir() ends with a path separator, so the name can be appended directly.
    return testing::TempDir() + name;
}

// A sheet-sized picture with the palette strip and a recognisable pattern,
// saved at the given depth (8 bits through a palette, or true colour).
void writeSheet(const std::string& path, int depth, int w = kSheetMinWidth,
                int h = kSheetMinHeight) {
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i] = RGB{static_cast<unsigned char>(i / 4), 0, 0, 0};
    // Allegro palettes hold components of 0 to 63, hence the division by 4: 200 becomes 50. Index
    // 0 is the mask colour at 8 bits, so the strip takes indices 1 to 8, matching i + 1 in
    // colour().
    for (int i = 0; i < 8; ++i)
        pal[i + 1] = RGB{static_cast<unsigned char>(kStrip[i][0] / 4),
                         static_cast<unsigned char>(kStrip[i][1] / 4),
                         static_cast<unsigned char>(kStrip[i][2] / 4), 0};
    BITMAP* b = create_bitmap_ex(depth, w, h);
    auto colour = [&](int i) {
        return depth == 8 ? i + 1 : makecol_depth(depth, kStrip[i][0], kStrip[i][1], kStrip[i][2]);
    };
    clear_to_color(b, colour(7));
    for (int i = 0; i < 8; ++i) putpixel(b, 8 + i, 0, colour(i));
    rectfill(b, 20, 30, 40, 50, colour(1));
    ASSERT_EQ(save_bitmap(path.c_str(), b, pal), 0);
    destroy_bitmap(b);
}

struct SheetLoading : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        freshSettings();
        gfx = headlessGfx();
    }
    std::unique_ptr<GmGfx> gfx;
};
} // namespace

TEST_F(SheetLoading, EightAndTwentyFourBitFilesBecomeTrueColourSheets) {
    for (int depth : {8, 24, 32}) {
        SCOPED_TRACE(depth);
        std::string path = tempPath("sheet.bmp");
        writeSheet(path, depth);
        auto g = headlessGfx();
        ASSERT_EQ(g->loadSpriteSheet(path.c_str()), 0);
        ASSERT_NE(g->spriteSheet, nullptr);
        EXPECT_EQ(bitmap_color_depth(g->spriteSheet), 32);
        EXPECT_EQ(g->spriteSheet->w, kSheetMinWidth);
        EXPECT_EQ(g->spriteSheet->h, kSheetMinHeight);
        // The 8-bit palette keeps 6 bits a component: compare what survives.
        auto near = [&](int x, int y, int i) {
            // Dropping the low two bits makes all depths comparable: 200 is stored as 50 in the
            // palette, and whatever it expands to within 200 to 203 shifts back to 50.
            int c = getpixel(g->spriteSheet, x, y);
            return (getr(c) >> 2) == (kStrip[i][0] >> 2) && (getg(c) >> 2) == (kStrip[i][1] >> 2) &&
                   (getb(c) >> 2) == (kStrip[i][2] >> 2);
        };
        EXPECT_TRUE(near(30, 40, 1));
        EXPECT_TRUE(near(100, 100, 7));
        g->readPalette();
        // near() reads the sheet, not iPalette, so this also shows that readPalette leaves the
        // strip's pixels in place.
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(near(8 + i, 0, i)) << i;
        std::remove(path.c_str());
    }
}

TEST_F(SheetLoading, PaletteIsTheStripInOrderAndClearsTheFirstFrame) {
    std::string path = tempPath("strip.bmp");
    writeSheet(path, 24);
    ASSERT_EQ(gfx->loadSpriteSheet(path.c_str()), 0);
    // Zero differs from the strip's first colour, so the later comparison passes only if
    // readPalette sets iClearColor.
    gfx->iClearColor = 0;
    gfx->readPalette();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(gfx->iPalette[i], makecol(kStrip[i][0], kStrip[i][1], kStrip[i][2])) << i;
    EXPECT_EQ(gfx->iClearColor, gfx->iPalette[0]);
    gfx->iFade = 0;
    gfx->clearForNextFrame();
    EXPECT_EQ(getpixel(gfx->backBuffer, 50, 50), makecol(8, 8, 22));
    std::remove(path.c_str());
}

TEST_F(SheetLoading, MissingUnreadableOrTooSmallFilesFail) {
    std::string small = tempPath("small.bmp");
    // The layout checked below reaches x 335 and y 271, so this sheet is tall enough but too
    // narrow.
    writeSheet(small, 24, 200, 272);
    std::string junk = tempPath("junk.bmp");
    FILE* f = std::fopen(junk.c_str(), "wb");
    // The text starts with the BMP signature "BM", so checking the signature alone would not
    // refuse it.
    std::fputs("BM this is not a bitmap", f);
    std::fclose(f);
    for (const std::string& path : {tempPath("no-such-sheet.bmp"), junk, small}) {
        testing::internal::CaptureStdout();
        BITMAP* sheet = nullptr;
        EXPECT_EQ(loadSpriteSheetFile(path.c_str(), 32, &sheet), -3) << path;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("failed to open bitmap"), std::string::npos) << out;
        EXPECT_EQ(sheet, nullptr);
    }
    std::remove(small.c_str());
    std::remove(junk.c_str());
}

// The sheet the build paints from assets/: the game's layout with art in
// every area and the mask colour around the shapes.
TEST_F(SheetLoading, BuiltSheetFillsEveryAreaOfTheLayout) {
    std::string path = std::string(QB_GAME_DIR) + "/data/sprite.bmp";
    ASSERT_EQ(gfx->loadSpriteSheet(path.c_str()), 0) << path;
    BITMAP* s = gfx->spriteSheet;
    const int mask = bitmap_mask_color(s);
    // Counts the pixels that differ from the mask. getpixel gives -1 outside a bitmap, which would
    // count as opaque, so the area must lie within the sheet.
    auto opaque = [&](int x, int y, int w, int h) {
        int n = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) n += getpixel(s, x + i, y + j) != mask;
        return n;
    };
    // Shapes stand free in their cells: much of each cell's border is see-through.
    auto clearBorder = [&](int x, int y, int size) {
        // Counts each corner once: for size 16, two full rows of 16 and two columns of 14 make 60,
        // of which more than 20 must be see-through.
        int border = 4 * (size - 1);
        return border - (opaque(x, y, size, 1) + opaque(x, y + size - 1, size, 1) +
                         opaque(x, y + 1, 1, size - 2) + opaque(x + size - 1, y + 1, 1, size - 2)) >
               border / 3;
    };
    auto differs = [&](int ax, int ay, int bx, int by, int w, int h) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (getpixel(s, ax + i, ay + j) != getpixel(s, bx + i, by + j)) return true;
        return false;
    };
    EXPECT_EQ(opaque(8, 0, 8, 1), 8);
    for (int k = 0; k < 30; ++k) {
        // Three rows of ten cells below the strip's row: k = 17 gives x = 112, y = 32.
        int x = 16 * (k % 10), y = 16 * (k / 10 + 1);
        EXPECT_GT(opaque(x, y, 16, 16), 60) << "player cell " << k;
        EXPECT_TRUE(clearBorder(x, y, 16)) << "player cell " << k;
        // Each cell is compared with its left neighbour within a group of five. The first of a
        // group is skipped, which also keeps x - 16 from going negative at k = 0, 10 and 20.
        if (k % 5) {
            EXPECT_TRUE(differs(x, y, x - 16, y, 16, 16)) << "player cell " << k;
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        int y = 64 + 32 * kind;
        for (int i = 0; i < 4; ++i) {
            EXPECT_GT(opaque(32 * i, y, 32, 32), 150) << kind << " " << i;
            EXPECT_TRUE(clearBorder(32 * i, y, 32)) << kind << " " << i;
        }
        EXPECT_TRUE(differs(0, y, 32, y, 32, 32));
        EXPECT_TRUE(differs(64, y, 96, y, 32, 32));
        // Kind 0 has no kind above it: y - 32 would land in the player cells.
        if (kind) {
            EXPECT_TRUE(differs(0, y, 0, y - 32, 32, 32));
        }
    }
    // Multiplying before dividing keeps the integer threshold exact: 13824 of 15360 pixels.
    EXPECT_GT(opaque(0, 160, 160, 96), 160 * 96 * 9 / 10);
    EXPECT_GT(opaque(16, 0, 88, 16), 88 * 16 / 2);
    EXPECT_GT(opaque(160, 160, 176, 48), 176 * 48 / 4);
    EXPECT_GT(opaque(160, 224, 160, 48), 160 * 48 / 3);
}

// Inputs found by the sprite sheet fuzzer (tools/filefuzz, spritefuzz), kept
// in tests/gfx/regress/: each is loaded or refused without fault, and a sheet
// that loads is large enough for the layout.
TEST_F(SheetLoading, FuzzFindingsLoadOrAreRefused) {
    for (const std::filesystem::path& file : regressFiles("gfx")) {
        SCOPED_TRACE(file.filename().string());
        BITMAP* sheet = nullptr;
        testing::internal::CaptureStdout();
        int result = loadSpriteSheetFile(file.string().c_str(), 32, &sheet);
        // Ends the capture in every round, before an assertion can leave the test, as googletest
        // allows only one stdout capture at a time.
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(result == 0 || result == -3) << result;
        if (result == 0) {
            ASSERT_NE(sheet, nullptr);
            EXPECT_GE(sheet->w, kSheetMinWidth);
            EXPECT_GE(sheet->h, kSheetMinHeight);
            // A loaded sheet belongs to the caller, unlike the one a GmGfx keeps in spriteSheet.
            destroy_bitmap(sheet);
        }
    }
}
