#include "gfx/GmGfx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A display that accepts only the modes the test lists, recording every call.
std::vector<std::string> gCalls;
std::vector<std::string> gAccepted;
int gSwitchResult = 0;

std::string describe(int card, int w, int h) {
    const char* kind = card == GFX_AUTODETECT_FULLSCREEN ? "full"
                       : card == GFX_AUTODETECT_WINDOWED ? "window"
                                                         : "other";
    return std::string(kind) + " " + std::to_string(w) + "x" + std::to_string(h);
}
int fakeSetMode(int card, int w, int h, int, int) {
    std::string mode = describe(card, w, h);
    gCalls.push_back(mode);
    for (const auto& ok : gAccepted)
        if (ok == mode) return 0;
    return -7;
}
int fakeSwitch(int mode) {
    gCalls.push_back(mode == SWITCH_BACKGROUND ? "background" : "switch?");
    return gSwitchResult;
}
} // namespace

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
        gCalls.clear();
        gAccepted = c.accepted;
        gSwitchResult = c.switchResult;
        int result = openDisplayMode(c.windowed, c.width, c.height, {fakeSetMode, fakeSwitch});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(gCalls, c.calls);
    }
}
