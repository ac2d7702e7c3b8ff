// SPDX-License-Identifier: MIT
#include "HeadlessGfx.h"
#include "core/Clock.h"

#include <gtest/gtest.h>

namespace {
// Pacing waits through these stubs; each wait lets the test's clock tick.
int gVsyncs = 0;
int gSleeps = 0;
bool gSleptOnStaleClock = false;
void countVsync() {
    ++gVsyncs;
}
// Stands in for the timer waking the sleeper; every other wake-up comes
// early, before the tick, as a real one may.
void sleepAndTick(int seenMs) {
    if (seenMs != getTickMs()) gSleptOnStaleClock = true;
    ++gSleeps;
    if (gSleeps % 2 == 0) onTimerTick();
}

struct Pacing : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        freshSettings();
        gfx = headlessGfx();
        gfx->waitForRetrace = countVsync;
        gfx->sleepUntilTick = sleepAndTick;
        gVsyncs = gSleeps = 0;
        gSleptOnStaleClock = false;
        clear_to_color(gfx->backBuffer, 0);
        gfx->iLastFrameMs = getTickMs();
    }
    bool lateMarkShown() const {
        // The "!" of the built-in font lands at the visible image's top-left corner.
        for (int y = 32; y < 40; ++y)
            for (int x = 32; x < 40; ++x)
                if (getpixel(gfx->backBuffer, x, y) == makecol(255, 255, 0)) return true;
        return false;
    }
    std::unique_ptr<GmGfx> gfx;
};
} // namespace

TEST_F(Pacing, WithoutVsyncSleepsUntilTheNextTickAndNoLonger) {
    // Any refresh rate but 60 is stored as 0 and paces by sleeping.
    gfx->iRefreshRate = 0;
    for (int frame = 0; frame < 3; ++frame) {
        int start = getTickMs();
        gSleeps = 0;
        gfx->paceFrame();
        gfx->iLastFrameMs = getTickMs();
        // It slept through the early wake-up and left on the tick it was
        // due, not a tick later.
        EXPECT_EQ(getTickMs(), start + 16);
        EXPECT_EQ(gSleeps, 2);
    }
    EXPECT_FALSE(gSleptOnStaleClock);
    EXPECT_EQ(gVsyncs, 0);
    EXPECT_FALSE(lateMarkShown());
}

TEST_F(Pacing, WithoutVsyncALateFrameGoesAtOnceUnmarked) {
    gfx->iRefreshRate = 0;
    onTimerTick();
    onTimerTick();
    gfx->paceFrame();
    EXPECT_EQ(gSleeps, 0);
    EXPECT_FALSE(lateMarkShown());
}

TEST_F(Pacing, UnderVsyncWaitsForTheRetraceUntilTwoTicksHavePassed) {
    gfx->iRefreshRate = 60;
    gfx->paceFrame();
    onTimerTick();
    gfx->paceFrame();
    EXPECT_EQ(gVsyncs, 2);
    EXPECT_FALSE(lateMarkShown());
}

TEST_F(Pacing, UnderVsyncAFrameTwoTicksLateIsMarked) {
    gfx->iRefreshRate = 60;
    onTimerTick();
    onTimerTick();
    gfx->paceFrame();
    EXPECT_EQ(gVsyncs, 0);
    EXPECT_TRUE(lateMarkShown());
}

TEST_F(Pacing, AfterTheClockWrapsTheFrameGoesAtOnce) {
    for (int refresh : {0, 60}) {
        gfx->iRefreshRate = refresh;
        gfx->iLastFrameMs = getTickMs() + 1000;
        gfx->paceFrame();
    }
    EXPECT_EQ(gVsyncs + gSleeps, 0);
    EXPECT_FALSE(lateMarkShown());
}

struct Clearing : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        freshSettings();
        gfx = headlessGfx();
        clear_to_color(gfx->backBuffer, makecol(9, 9, 9));
    }
    std::unique_ptr<GmGfx> gfx;
};

TEST_F(Clearing, FadeMovesTheClearColourTowardWhite) {
    struct Case {
        int fade, r, g, b, er, eg, eb;
    } cases[] = {
        {0, 10, 20, 30, 10, 20, 30},   {255, 10, 20, 30, 255, 255, 255},
        {255, 0, 0, 0, 255, 255, 255}, {128, 0, 0, 0, 128, 128, 128},
        {1, 0, 100, 254, 1, 100, 254}, {200, 40, 0, 255, 208, 200, 255},
    };
    for (auto c : cases) {
        gfx->iClearColor = makecol(c.r, c.g, c.b);
        gfx->iFade = c.fade;
        gfx->clearForNextFrame();
        BITMAP* b = gfx->backBuffer;
        for (auto [x, y] : {std::pair{0, 0}, {b->w - 1, b->h - 1}, {200, 100}})
            EXPECT_EQ(getpixel(b, x, y), makecol(c.er, c.eg, c.eb)) << "fade " << c.fade;
    }
}

TEST_F(Clearing, NegativeFadeKeepsThePicture) {
    gfx->iClearColor = makecol(255, 0, 0);
    gfx->iFade = -1;
    gfx->clearForNextFrame();
    EXPECT_EQ(getpixel(gfx->backBuffer, 100, 100), makecol(9, 9, 9));
}

TEST(FrameTopRow, CentresTheImageVertically) {
    EXPECT_EQ(frameTopRow(240, 304), 0);
    EXPECT_EQ(frameTopRow(480, 304), 120);
}
