// SPDX-License-Identifier: MIT
#include "core/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

// Frame pacing sleeps in sleepUntilTickAfter; the timer's tick, on its own
// thread, must wake it, and a clock that has already moved on must not
// put it to sleep at all.
TEST(Clock, TheTimerTickWakesASleeperAndAMovedClockDoesNotSleep) {
    using namespace std::chrono_literals;
    const int seen = getTickMs();
    std::promise<void> woke;
    std::thread sleeper([&] {
        sleepUntilTickAfter(seen);
        woke.set_value();
    });
    std::future<void> wake = woke.get_future();
    // Still asleep while the clock stands still.
    EXPECT_EQ(wake.wait_for(50ms), std::future_status::timeout);
    onTimerTick();
    if (wake.wait_for(10s) != std::future_status::ready) {
        sleeper.detach();
        FAIL() << "the tick did not wake the sleeper";
    }
    sleeper.join();
    EXPECT_EQ(getTickMs(), seen + 16);

    // The clock is past seen now: this returns at once.
    sleepUntilTickAfter(seen);
}
