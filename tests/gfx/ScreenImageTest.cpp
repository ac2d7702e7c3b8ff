// SPDX-License-Identifier: MIT
// The game's pixel layout, and what reaches the screen: frames converted to
// a screen layout that differs from the game's, and text marked for the
// screen only.
#include "HeadlessGfx.h"
#include "core/Clock.h"
#include "gfx/FrameImage.h"
#include "gfx/PixelLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
TEST(PixelLayout, HeadlessAllegroDrawsInTheGameLayout) {
    startHeadlessAllegro();
    EXPECT_EQ(currentPixelLayout(32), kGamePixelLayout);
    EXPECT_EQ(makecol32(0x12, 0x34, 0x56), 0x123456);
    EXPECT_EQ(makecol24(0x12, 0x34, 0x56), 0x123456);
    // The checksums take colours red first, as they always have.
    EXPECT_EQ(checksumColour(makecol32(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(checksumColour(-1), -1);
}

TEST(PixelLayout, ConvertsBetweenLayoutsInPlace) {
    startHeadlessAllegro();
    const PixelLayout bgr{0, 8, 16};
    struct Case {
        int depth;
        uint32_t game, other;
    } cases[] = {{32, 0x01123456, 0x01563412}, {24, 0x123456, 0x563412}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        BITMAP* b = create_bitmap_ex(c.depth, 5, 3);
        clear_to_color(b, 0);
        putpixel(b, 2, 1, static_cast<int>(c.game));
        putpixel(b, 4, 2, static_cast<int>(c.game));
        convertPixelLayout(b, 1, 1, 2, 1, kGamePixelLayout, bgr);
        EXPECT_EQ(static_cast<uint32_t>(getpixel(b, 2, 1)), c.other);
        EXPECT_EQ(static_cast<uint32_t>(getpixel(b, 4, 2)), c.game) << "outside the rectangle";
        convertPixelLayout(b, 0, 0, 5, 3, bgr, kGamePixelLayout);
        EXPECT_EQ(static_cast<uint32_t>(getpixel(b, 2, 1)), c.game);
        destroy_bitmap(b);
    }
}

TEST(PixelLayout, CopyRgbaReadsTheGameLayout) {
    startHeadlessAllegro();
    BITMAP* b = create_bitmap_ex(32, 2, 1);
    putpixel(b, 0, 0, makecol(10, 20, 30));
    putpixel(b, 1, 0, makecol(255, 0, 128));
    std::vector<uint8_t> rgba(8);
    copyRgba(b, 0, 0, 2, 1, rgba.data());
    EXPECT_EQ(rgba, (std::vector<uint8_t>{10, 20, 30, 255, 255, 0, 128, 255}));
    destroy_bitmap(b);
}

// A memory bitmap stands in for the display's screen for one test.
struct ScreenImage : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        freshSettings();
        gfx = headlessGfx();
        gfx->waitForRetrace = [] {};
        gfx->sleepUntilTick = [](int) {};
        gfx->iRefreshRate = 0;
        // The W option's placement: without a display driver SCREEN_H is 0,
        // and the plain layout would centre the image above the screen.
        gfx->useScaledLayout(ImagePlacement{0, 0, 1});
        stage = create_bitmap_ex(32, 320, 240);
        clear_to_color(stage, 0);
        screen = stage;
    }
    void TearDown() override {
        screen = nullptr;
        destroy_bitmap(stage);
    }
    // Draws a colour into the back buffer's visible image and presents it.
    void presentFrame(int colour) {
        gfx->iFade = -1;
        gfx->iLastFrameMs = getTickMs() + 1000; // as after a wrapped clock: no waiting
        clear_to_color(gfx->backBuffer, colour);
        gfx->present();
    }
    bool screenHasColour(int colour) const {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (getpixel(stage, x, y) == colour) return true;
        return false;
    }
    std::unique_ptr<GmGfx> gfx;
    BITMAP* stage = nullptr;
};

TEST_F(ScreenImage, AScreenInTheGameLayoutGetsTheFrameAsItIs) {
    presentFrame(makecol(0x12, 0x34, 0x56));
    EXPECT_EQ(getpixel(stage, 0, 0), 0x123456);
    EXPECT_EQ(getpixel(stage, 319, 239), 0x123456);
}

TEST_F(ScreenImage, AScreenInAnotherLayoutGetsConvertedFrames) {
    gfx->screenPixelLayout = {0, 8, 16};
    presentFrame(makecol(0x12, 0x34, 0x56));
    EXPECT_EQ(getpixel(stage, 0, 0), 0x563412);
    EXPECT_EQ(getpixel(stage, 319, 239), 0x563412);
    EXPECT_EQ(getpixel(gfx->backBuffer, 40, 40), 0x123456) << "the back buffer stays as drawn";
    gfx->showPaused();
    EXPECT_EQ(getpixel(stage, 0, 0), 0x563412) << "the paused picture too";
    EXPECT_EQ(getpixel(stage, 160, 80), 0) << "inside the PAUSED band";
}

TEST_F(ScreenImage, AScreenMarkShowsOnTheScreenForOneFrameOnly) {
    const int yellow = makecol(255, 255, 0);
    gfx->markScreen(40, 100, yellow, "REPLAY >>");
    presentFrame(0);
    EXPECT_TRUE(screenHasColour(yellow));
    for (int y = 0; y < gfx->backBuffer->h; ++y)
        for (int x = 0; x < gfx->backBuffer->w; ++x)
            ASSERT_NE(getpixel(gfx->backBuffer, x, y), yellow) << "the back buffer has no mark";
    // The text lands where the back buffer's (40, 100) is shown.
    BITMAP* expected = create_bitmap_ex(32, 320, 240);
    clear_to_color(expected, 0);
    textout_ex(expected, font, "REPLAY >>", 8, 68, yellow, -1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(getpixel(stage, x, y), getpixel(expected, x, y)) << x << "," << y;
    destroy_bitmap(expected);
    presentFrame(0);
    EXPECT_FALSE(screenHasColour(yellow)) << "the next frame has no mark";
}
} // namespace
