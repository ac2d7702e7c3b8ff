// SPDX-License-Identifier: MIT
#include "input/PauseKeys.h"

#include <gtest/gtest.h>

namespace {
struct Step {
    bool pPressed, pDown, pauseDown;
    int toggles;
};

void runSteps(PauseKeys& keys, std::initializer_list<Step> steps) {
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("sample " + std::to_string(i++));
        EXPECT_EQ(keys.toggles({s.pPressed, s.pDown, s.pauseDown}), s.toggles);
    }
}

TEST(PauseKeys, PTapsCountOnceAndItsAutoRepeatNever) {
    PauseKeys keys(true);
    runSteps(keys, {
                       {false, false, false, 0},
                       {true, false, false, 1}, // a tap between two samples: only the buffer saw it
                       {false, false, false, 0},
                       {true, true, false, 1}, // the start of a hold
                       {true, true, false, 0}, // its auto-repeat presses
                       {true, true, false, 0},
                       {false, false, false, 0}, // let go
                       {true, true, false, 1},
                   });
}

TEST(PauseKeys, EveryChangeOfTheTogglingPauseKeyToggles) {
    PauseKeys keys(true);
    runSteps(keys, {
                       {false, false, true, 1}, // first press: reported down
                       {false, false, true, 0},
                       {false, false, false, 1}, // second press: reported up
                       {true, false, true, 2},   // P and Pause in one frame cancel out
                   });
}

TEST(PauseKeys, PBoundToAButtonLeavesOnlyThePauseKey) {
    PauseKeys keys(false);
    runSteps(keys, {
                       {true, false, false, 0},
                       {true, true, true, 1},
                   });
}
} // namespace
