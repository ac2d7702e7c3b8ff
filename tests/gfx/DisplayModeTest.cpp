// SPDX-License-Identifier: MIT
#include "FakeDisplay.h"
#include "gfx/GmGfx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs openDisplayMode against FakeDisplay, which grants just the listed modes, and compares the
// result and the exact order of calls. Full screen tries the requested size, then 640x480, then a
// window; a window request gets one try and returns -7 when refused. Background switching is set
// after a window opens, and its failure, such as -2, becomes the result. A height of 200 is tried
// as 240.
TEST(DisplayMode, FallsBackFromFullScreenTo640x480ToAWindow) {
    struct Case {
        int windowed, width, height;
        std::vector<std::string> accepted;
        int switchResult;
        int result;
        std::vector<std::string> calls;
    } cases[] = {
        {-1, 320, 240, {"window 320x240"}, 0, 0, {"window 320x240", "background"}},
        {-1, 320, 240, {}, 0, -7, {"window 320x240"}},
        {-1, 320, 240, {"window 320x240"}, -2, -2, {"window 320x240", "background"}},
        {0, 320, 240, {"full 320x240"}, 0, 0, {"full 320x240"}},
        {0, 320, 240, {"full 640x480"}, 0, 0, {"full 320x240", "full 640x480"}},
        {0,
         320,
         240,
         {"window 320x240"},
         0,
         0,
         {"full 320x240", "full 640x480", "window 320x240", "background"}},
        {0, 400, 240, {"full 400x240"}, 0, 0, {"full 400x240"}},
        {0, 320, 200, {"full 320x240"}, 0, 0, {"full 320x240"}},
    };
    for (const auto& c : cases) {
        FakeDisplay::reset(c.accepted, c.switchResult);
        int result = openDisplayMode(c.windowed, c.width, c.height,
                                     {FakeDisplay::setMode, FakeDisplay::setSwitchMode});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(FakeDisplay::calls, c.calls);
    }
}
