// SPDX-License-Identifier: MIT
// Play time from frames at 16 ms a frame, against the table the hall pages'
// JavaScript copy is held to as well (play_times.json, read by
// tests/browser/hall_watch.mjs).
#include "page/TimeText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

TEST(TimeTextTest, PlayTimeCountsSixteenMillisecondsAFrame) {
    std::ifstream file(QB_TEST_SOURCE_DIR "/hall/play_times.json");
    ASSERT_TRUE(file.good());
    const nlohmann::json cases = nlohmann::json::parse(file);
    ASSERT_FALSE(cases.empty());
    for (const nlohmann::json& one : cases)
        EXPECT_EQ(playTime(one[0].get<long long>()), one[1].get<std::string>())
            << one[0] << " frames";
}

TEST(TimeTextTest, TimesAreUtc) {
    EXPECT_EQ(isoUtc(1'797'358'578'000), "2026-12-15T18:16:18Z");
    EXPECT_EQ(compactUtc(1'797'358'578'999), "20261215-181618");
}
