// SPDX-License-Identifier: MIT
#include "FakeDisplay.h"
#include "HeadlessGfx.h"
#include "gfx/DisplayScale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Window and full-screen scale and placement of the 320x240 image for a
// table of desktops.
TEST(DisplayScale, FitsWindowAndFullScreenToTheDesktop) {
    // Scales are whole numbers, the smaller of the two axes and at least 1. For 1366x768 the
    // window gets 1229 / 320 = 3 and 691 / 240 = 2, so 2. Full screen gets 4 and 3, so 3, which
    // leaves margins of (1366 - 960) / 2 = 203 and (768 - 720) / 2 = 24.
    const struct Case {
        int w, h;
        int windowScale;      // 90 % of the desktop
        int screenScale;      // the whole screen
        int screenX, screenY; // where the full-screen image sits
    } cases[] = {
        {640, 480, 1, 2, 0, 0},
        {1366, 768, 2, 3, 203, 24},
        {1920, 1080, 4, 4, 320, 60},
        {3840, 2160, 8, 9, 480, 0},
        {300, 200, 1, 1, 0, 0}, // smaller than the image: its top-left
                                // part
        {800, 600, 2, 2, 80, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(fitWindowScale(c.w, c.h, 320, 240), c.windowScale);
        EXPECT_EQ(fitScreenScale(c.w, c.h, 320, 240), c.screenScale);
        ImagePlacement at = centreImage(c.w, c.h, 320, 240, c.screenScale);
        EXPECT_EQ(at.x, c.screenX);
        EXPECT_EQ(at.y, c.screenY);
        EXPECT_EQ(at.scale, c.screenScale);
    }
}

// The desktop and the full-screen modes on offer, for FakeDisplay.
int gDesktopW = 1920, gDesktopH = 1080, gDesktopResult = 0;
std::vector<ScreenSize> gModes;

// Writes the size even when it reports failure. The case without a desktop size therefore also
// proves that the result is looked at: had 1920x1080 been used, the scale would be 4 and not 1.
int fakeDesktop(int* w, int* h) {
    *w = gDesktopW;
    *h = gDesktopH;
    return gDesktopResult;
}
// Gives the same list whatever argument it gets, so a case controls the offer through gModes
// alone.
std::vector<ScreenSize> fakeModes(int) {
    return gModes;
}

// A window scale of 0 asks for the largest fit, and a refused window is retried one scale smaller.
// Full screen begins with the desktop's size and goes on to the offered modes. There 1920x1080 is
// not tried a second time and 320x200 is passed over, being lower than the 240 rows of the image.
// In 1024x768 the scale is 3, with margins of 32 and 24.
TEST(DisplayScale, OpensTheScaledWindowOrFullScreenWithFallbacks) {
    const struct Case {
        const char* name;
        int windowed, windowScale;
        int desktopResult;
        std::vector<ScreenSize> modes;
        std::vector<std::string> accepted;
        int result;
        ImagePlacement placement;
        std::vector<std::string> calls;
    } cases[] = {
        {"W2", -1, 2, 0, {}, {"window 640x480"}, 0, {0, 0, 2}, {"window 640x480", "background"}},
        {"W0 fits the desktop",
         -1,
         0,
         0,
         {},
         {"window 1280x960"},
         0,
         {0, 0, 4},
         {"window 1280x960", "background"}},
        {"W0 without a desktop size",
         -1,
         0,
         -1,
         {},
         {"window 320x240"},
         0,
         {0, 0, 1},
         {"window 320x240", "background"}},
        {"a refused window steps down",
         -1,
         3,
         0,
         {},
         {"window 640x480"},
         0,
         {0, 0, 2},
         {"window 960x720", "window 640x480", "background"}},
        {"no window at all", -1, 2, 0, {}, {}, -7, {0, 0, 1}, {"window 640x480", "window 320x240"}},
        {"F W0 takes the desktop's mode",
         0,
         0,
         0,
         {},
         {"full 1920x1080"},
         0,
         {320, 60, 4},
         {"full 1920x1080", "background"}},
        {"F then the modes on offer",
         0,
         0,
         0,
         {{1920, 1080}, {1024, 768}, {320, 200}},
         {"full 1024x768"},
         0,
         {32, 24, 3},
         {"full 1920x1080", "full 1024x768", "background"}},
        {"F without any mode: the scaled window",
         0,
         2,
         0,
         {{800, 600}},
         {"window 640x480"},
         0,
         {0, 0, 2},
         {"full 1920x1080", "full 800x600", "window 640x480", "background"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded calls and the stubs' globals carry over from one case to the next, so they
        // are set again before the display is opened.
        FakeDisplay::reset(c.accepted);
        gModes = c.modes;
        gDesktopResult = c.desktopResult;
        ImagePlacement at;
        int result = openScaledDisplay(
            c.windowed, c.windowScale, 320, 240, 32,
            {FakeDisplay::setMode, FakeDisplay::setSwitchMode, fakeDesktop, fakeModes}, &at);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(FakeDisplay::calls, c.calls);
        // A failed open has no image to place, so the placement counts on success alone.
        if (result == 0) {
            EXPECT_EQ(at.x, c.placement.x);
            EXPECT_EQ(at.y, c.placement.y);
            EXPECT_EQ(at.scale, c.placement.scale);
        }
    }
    gDesktopResult = 0;
}

// Every destination pixel is its source pixel: n x n blocks, nothing blended,
// nothing outside the target area touched; at 24 bits (stretch_blit) too.
TEST(DisplayScale, ScaledBlitCopiesEveryPixelAsABlock) {
    startHeadlessAllegro();
    for (int depth : {32, 24}) {
        BITMAP* source = create_bitmap_ex(depth, 40, 30);
        ASSERT_NE(source, nullptr);
        // Red grows with x up to 234 and green with y up to 232. No two source pixels share a
        // colour, so a shifted or repeated pixel shows up.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                putpixel(source, x, y, makecol_depth(depth, x * 6, y * 8, (x * 7 + y * 5) & 255));
        for (int n : {1, 2, 3}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", scale " + std::to_string(n));
            // A 30x20 part from (5, 4) lands at (3, 2) of a larger target.
            BITMAP* dest = create_bitmap_ex(depth, 30 * n + 6, 20 * n + 4);
            // Three columns on either side and two rows above and below stay free around the
            // scaled part. Red in the source is a multiple of 6, so this colour with red 1 cannot
            // be mistaken for a copied pixel.
            const int border = makecol_depth(depth, 1, 2, 3);
            clear_to_color(dest, border);
            blitScaled(source, 5, 4, 30, 20, dest, 3, 2, n);
            // Counting the mismatches gives one failure per scale instead of one per pixel.
            int wrong = 0;
            for (int y = 0; y < dest->h; ++y)
                for (int x = 0; x < dest->w; ++x) {
                    // Integer division maps a block back to its source pixel: at scale 3, columns
                    // 3 to 5 read source column 5 and column 6 reads source column 6.
                    const bool inside = x >= 3 && x < 3 + 30 * n && y >= 2 && y < 2 + 20 * n;
                    const int want =
                        inside ? getpixel(source, 5 + (x - 3) / n, 4 + (y - 2) / n) : border;
                    if (getpixel(dest, x, y) != want) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
            destroy_bitmap(dest);
        }
        destroy_bitmap(source);
    }
}
} // namespace
