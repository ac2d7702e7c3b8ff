// SPDX-License-Identifier: MIT
#include "HeadlessGfx.h"
#include "core/GmMain.h"
#include "gfx/T2DCam.h"
#include "gfx/TBackground.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Tests the scrolling lines, boxes and glow of the background by drawing into a headless back
// buffer and reading pixels back. The fixture creates the graphics object, camera and background
// for each test and deletes them itself. Tests write line rows and camera positions directly, so
// the expected pixels can be worked out by hand.
struct Background : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        freshSettings();
        main.gfx = headlessGfx().release();
        // A ratio of zero keeps the glow off, so drawing leaves the back buffer in place for the
        // pixel checks.
        main.gfx->iFilterRatio = 0;
        camera = T2DCam::createN(&main);
        bg = TBackground::createN(&main);
        clear_to_color(main.gfx->backBuffer, 0);
    }
    void TearDown() override {
        delete bg;
        delete camera;
        delete main.gfx;
        // The main object outlives TearDown, so it must not keep a pointer to the deleted graphics
        // object.
        main.gfx = nullptr;
    }
    std::vector<int> rows() {
        std::vector<int> r;
        for (int i = 0; i < 16; ++i) r.push_back(bg->lineRow(i));
        return r;
    }
    // Lines and boxes share this colour, so a red pixel does not tell which of them drew it.
    bool red(int x, int y) { return getpixel(main.gfx->backBuffer, x, y) == makecol(32, 0, 0); }
    GmMain main{nullptr};
    T2DCam* camera;
    TBackground* bg;
};
} // namespace

TEST_F(Background, StartsWithItsLineRowsAndMovesThem) {
    EXPECT_EQ(bg->priority, 9000);
    EXPECT_EQ(bg->w, 0);
    EXPECT_EQ(bg->numVertices, 8);
    // Row i starts at 7 * i, negative for even i: row 3 is 21 and row 4 is -28.
    EXPECT_EQ(rows(), (std::vector<int>{0, 7, -14, 21, -28, 35, -42, 49, -56, 63, -70, 77, -84, 91,
                                        -98, 105}));
    bg->update();
    EXPECT_EQ(bg->frameCount, 1);
    // Even rows move by -1 and odd rows by +2, so -14 becomes -15 and 21 becomes 23.
    EXPECT_EQ(rows(), (std::vector<int>{-1, 9, -15, 23, -29, 37, -43, 51, -57, 65, -71, 79, -85, 93,
                                        -99, 107}));
}

TEST_F(Background, RowsLeavingTheFieldComeBackStaggered) {
    bg->frameCount = 20; // the next update makes it 21: 21 & 15 = 5
    // The limits are inclusive. Row 0 moves to -401 and re-enters at 390, row 1 moves to 401 and
    // re-enters at -378, while rows 2 and 3 land exactly on -400 and 400 and stay.
    bg->lineRow(0) = -400;
    bg->lineRow(1) = 399;
    bg->lineRow(2) = -399;
    bg->lineRow(3) = 398;
    bg->update();
    EXPECT_EQ(bg->lineRow(0), 385 + 5);
    EXPECT_EQ(bg->lineRow(1), 5 - 383);
    EXPECT_EQ(bg->lineRow(2), -400);
    EXPECT_EQ(bg->lineRow(3), 400);
}

TEST_F(Background, LinesScrollAgainstTheCameraAndWrap) {
    struct Case {
        fixed camY;
        // Screen row where the line starts, wrapped to the height of 304: camera 10.5 gives -11 +
        // 304 = 293, and camera -310 gives 310 - 304 = 6.
        int row;
        bool visible; // a line starting at row 293 runs below the buffer before x = 0
    } cases[] = {{0, 0, true}, {ftofix(10.5), 293, false}, {itofix(-310), 6, true}};
    BITMAP* b = main.gfx->backBuffer;
    BITMAP* line = create_bitmap_ex(32, b->w, b->h);
    for (auto c : cases) {
        for (int i = 0; i < 16; ++i) bg->lineRow(i) = 0;
        camera->y = c.camY;
        clear_to_color(b, 0);
        bg->draw(b, camera);
        // Every pixel of the line from (W/2 - W, e) to (W + W/2 + 64, e + 64) is drawn.
        clear_to_color(line, 0);
        // The same Allegro routine draws the reference, so both lines round alike. Colour 1 merely
        // marks covered pixels.
        fastline(line, 192 - 384, c.row, 384 + 192 + 64, c.row + 64, 1);
        int covered = 0;
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x)
                if (getpixel(line, x, y)) {
                    ++covered;
                    EXPECT_TRUE(red(x, y)) << c.row << ": " << x << "," << y;
                }
        // Without this count, a line wholly off the buffer would pass with no pixel compared.
        EXPECT_EQ(covered > 100, c.visible) << c.row;
    }
    destroy_bitmap(line);
}

TEST_F(Background, FirstFrameBoxesSitOnTheCameraOffset) {
    camera->x = itofix(5);
    camera->y = itofix(7);
    // Less the camera's 7 this starts at row 193, away from the rows checked below.
    for (int i = 0; i < 16; ++i) bg->lineRow(i) = 200; // lines out of the way
    BITMAP* b = main.gfx->backBuffer;
    bg->draw(b, camera);
    // Box 0 (nearest layer, no sway yet): 64 x 32 at ((0 - 5) mod 384, (0 - 7) mod 304).
    EXPECT_TRUE(red(379, 297));
    // The last pixel of the buffer: only 5 columns and 7 rows of this box are visible.
    EXPECT_TRUE(red(383, 303));
    EXPECT_FALSE(red(378, 296));
    // It runs on past the edges without wrapping into the other side.
    EXPECT_FALSE(red(0, 297));
    EXPECT_FALSE(red(379, 0));
    // Box 1 (layer 1, 32 x 16): ((64 - 5) >> 1, (128 - 7) >> 1) = (29, 60).
    EXPECT_TRUE(red(29, 60) && red(29 + 32, 60 + 16));
    EXPECT_FALSE(red(28, 60) || red(29, 59));
}

TEST_F(Background, AppliesTheGlowOnlyWithAStrength) {
    BITMAP* before = main.gfx->backBuffer;
    bg->draw(before, camera);
    EXPECT_EQ(main.gfx->backBuffer, before);
    main.gfx->iFilterRatio = 2;
    bg->draw(before, camera);
    EXPECT_NE(main.gfx->backBuffer, before);
    // The glow exchanges the two buffers, so the one drawn into ends up as the work buffer.
    EXPECT_EQ(main.gfx->workBuffer, before);
}
