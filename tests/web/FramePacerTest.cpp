// SPDX-License-Identifier: MIT
#include "app/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Frames run at animation frames every intervalMs, count of them.
std::vector<int> framesEvery(FramePacer& pacer, double& now, double intervalMs, int count) {
    std::vector<int> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(pacer.framesAt(now));
        now += intervalMs;
    }
    return frames;
}

int total(const std::vector<int>& frames) {
    int sum = 0;
    for (int n : frames) sum += n;
    return sum;
}
} // namespace

TEST(FramePacer, DisplaysOf59To63HzRunOneFramePerDisplayedFrame) {
    for (double hz : {59.0, 60.0, 63.0}) {
        FramePacer pacer;
        double now = 1000;
        const std::vector<int> frames = framesEvery(pacer, now, 1000 / hz, 200);
        EXPECT_EQ(total(frames), 200) << hz << " Hz";
        EXPECT_TRUE(pacer.followsDisplay());
    }
}

TEST(FramePacer, FasterAndSlowerDisplaysKeepTheGamesSixteenMilliseconds) {
    // Two seconds of animation frames: 125 frames of 16 ms, give or take
    // the one the first animation frame runs at once.
    for (double hz : {144.0, 120.0, 75.0, 50.0, 30.0}) {
        FramePacer pacer;
        double now = 0;
        const std::vector<int> frames =
            framesEvery(pacer, now, 1000 / hz, static_cast<int>(2 * hz));
        EXPECT_NEAR(total(frames), 125, 2) << hz << " Hz";
        EXPECT_FALSE(pacer.followsDisplay()) << hz << " Hz";
        for (int n : frames) EXPECT_LE(n, FramePacer::kMaxFrames);
    }
}

TEST(FramePacer, AStallRunsAFewFramesAndDropsTheRest) {
    FramePacer pacer;
    double now = 0;
    framesEvery(pacer, now, 1000.0 / 144, 50);
    // Half a second without an animation frame.
    EXPECT_EQ(pacer.framesAt(now + 500), FramePacer::kMaxFrames);
    now += 500 + 1000.0 / 144;
    EXPECT_LE(pacer.framesAt(now), 1);
}

TEST(FramePacer, OneLateFrameOnA60HzDisplayDoesNotSwitchToTheClock) {
    FramePacer pacer;
    double now = 0;
    framesEvery(pacer, now, 1000.0 / 60, 30);
    EXPECT_EQ(pacer.framesAt(now + 100), 1);
    EXPECT_TRUE(pacer.followsDisplay());
}

TEST(FramePacer, AfterARestartTheFirstAnimationFrameRunsOneFrame) {
    FramePacer pacer;
    double now = 0;
    framesEvery(pacer, now, 1000.0 / 144, 20);
    pacer.restart();
    EXPECT_EQ(pacer.framesAt(now + 60000), 1);
    // A clock that stands still runs nothing.
    EXPECT_EQ(pacer.framesAt(now + 60000), 0);
}
