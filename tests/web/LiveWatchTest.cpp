// SPDX-License-Identifier: MIT
// A live game's replay in the page: never a pass at or past the frame the
// stream is complete to, whatever the speed; the speed kept by owing the
// fractions (3 % faster is an extra pass every 33 frames or so, slower
// leaves passes out); a pause stays a pause; lifting the hold runs freely.
#include "app/LiveWatch.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(LiveWatchTest, TheReplayNeverRunsPastTheCompleteFrameAndKeepsItsSpeed) {
    LiveWatch live;
    EXPECT_EQ(live.passes(3, 0), 3) << "inactive: the play control decides";
    live.hold(100);
    long long counted = 0;
    for (int frame = 0; frame < 200; ++frame) counted += live.passes(1, counted);
    EXPECT_EQ(counted, 100) << "held at the complete frame";

    const struct {
        double speed;
        long long frames; // after 1000 frames of the page
    } cases[] = {{1.0, 1000}, {1.03, 1030}, {0.97, 970}, {8.0, 8000}, {200.0, 128000}, {0.1, 500}};
    for (const auto& c : cases) {
        LiveWatch paced;
        paced.hold(-1);
        paced.speed(c.speed);
        long long run = 0;
        int most = 0;
        for (int frame = 0; frame < 1000; ++frame) {
            const int passes = paced.passes(1, run);
            most = std::max(most, passes);
            run += passes;
        }
        EXPECT_NEAR(run, c.frames, 1) << c.speed;
        if (c.speed < 1.5) {
            EXPECT_LE(most, 2) << "a few per cent never jumps";
        }
        EXPECT_EQ(paced.passes(0, run), 0) << "paused stays paused";
    }

    // Fast, up to the edge and not beyond; raising the hold lets it on.
    LiveWatch fast;
    fast.hold(50);
    fast.speed(16);
    counted = 0;
    for (int frame = 0; frame < 10; ++frame) counted += fast.passes(1, counted);
    EXPECT_EQ(counted, 50);
    fast.hold(60);
    EXPECT_EQ(fast.passes(1, counted), 10);
    fast.stop();
    EXPECT_FALSE(fast.active());
}
