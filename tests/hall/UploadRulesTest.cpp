// SPDX-License-Identifier: MIT
// The rules an upload meets after its checks: blocked names (matched after
// NFKC case folding, a table of names that match and that do not, the list
// read again), and the frames-of-play budget of an address: charged at
// upload with the log's event frames, settled with the frames replayed by
// the verdict (a rejected game too), refused past the budget with the wait
// until the hour has freed enough, accepted again after the hour (the
// server's clock set by the test), one budget per address.
#include "http/BlockedNames.h"
#include "http/FairUseBudget.h"
#include "store/sqlite/SqliteHallStore.h"

#include "RunningHall.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr long long kHourMs = 3'600'000;

TEST(BlockedNamesTest, NamesMatchAfterCaseFoldingAndTheListIsReadAgain) {
    const fs::path file = fs::temp_directory_path() / ("blocked_" + std::to_string(getpid()));
    std::ofstream(file) << "Admin\n\n  Stra\xc3\x9f"
                           "e  \r\n\xef\xac\x81le\n"; // Straße, ﬁle
    BlockedNames names;
    ASSERT_EQ(names.load(file), "");
    EXPECT_EQ(names.size(), 3u);
    const struct {
        const char* name;
        bool blocked;
    } cases[] = {
        {"admin", true},
        {"ADMIN", true},
        {" admin ", true},
        {"\xef\xbd\x81\xef\xbd\x84\xef\xbd\x8d\xef\xbd\x89\xef\xbd\x8e", true}, // full width
        {"STRASSE", true},
        {"strasse", true},
        {"FILE", true},
        {"admins", false},
        {"the admin", false},
        {"adm in", false},
        {"stra", false},
    };
    for (const auto& c : cases) EXPECT_EQ(names.blocks(c.name), c.blocked) << c.name;

    std::ofstream(file) << "moderator\n";
    ASSERT_EQ(names.reload(), "");
    EXPECT_FALSE(names.blocks("admin"));
    EXPECT_TRUE(names.blocks("Moderator"));
    fs::remove(file);
    EXPECT_NE(names.reload(), "");
    EXPECT_TRUE(names.blocks("MODERATOR")) << "a failed reload keeps the names in force";
}

TEST(FairUseBudgetTest, EachAddressHasItsOwnBudgetAndADroppedUploadCostsNothing) {
    FairUseBudget budget(1000, [](const std::vector<long long>&) {
        return std::vector<std::pair<long long, long long>>{};
    });
    long long wait = 0;
    const std::optional<long long> ticket = budget.reserve("192.0.2.1", 600, 0, wait);
    ASSERT_TRUE(ticket.has_value());
    budget.dropped("192.0.2.1", *ticket);
    ASSERT_TRUE(budget.reserve("192.0.2.1", 900, 1000, wait).has_value());
    EXPECT_FALSE(budget.reserve("192.0.2.1", 200, 2000, wait).has_value());
    EXPECT_EQ(wait, 3599);
    EXPECT_FALSE(budget.exhausted("192.0.2.1", 2000).has_value()); // 100 frames left
    EXPECT_TRUE(budget.reserve("2001:db8::/64", 1000, 2000, wait).has_value());
    EXPECT_EQ(budget.exhausted("2001:db8::/64", 2000), 3600);
    // Larger than the whole budget: never within the hour.
    EXPECT_FALSE(budget.reserve("192.0.2.2", 1001, 0, wait).has_value());
    EXPECT_EQ(wait, 3600);
    FairUseBudget off(0, {});
    EXPECT_TRUE(off.reserve("192.0.2.1", 1'000'000'000, 0, wait).has_value());
}

class FrameBudgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
        folder_ = fs::temp_directory_path() / ("hall_budget_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        store_ = std::make_unique<SqliteHallStore>(folder_ / "hall.db");
    }
    void TearDown() override {
        store_.reset();
        fs::remove_all(folder_);
    }
    fs::path folder_;
    std::unique_ptr<SqliteHallStore> store_;
};

TEST_F(FrameBudgetTest, TheUploadThatPassesTheBudgetIsRefusedUntilTheHourHasFreedEnough) {
    // seed42's events span `charge` frames; its game runs 2,434.
    const long long charge = inspectReplayLog(seed42Path()).eventFrames;
    ASSERT_GT(charge, 2000);
    ASSERT_LT(charge, 2434);
    std::atomic<long long> clock{50 * kHourMs};
    HallServerSettings settings;
    settings.framesPerHour = 2 * charge + charge / 2;
    settings.clock = [&clock] { return clock.load(); };
    RunningHall hall(*store_, settings);

    EXPECT_EQ(hall.upload("ann", seed42Log(1))->status, 202);
    clock += 1000;
    EXPECT_EQ(hall.upload("ann", seed42Log(2))->status, 202);
    const auto third = hall.upload("ann", seed42Log(3));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 429);
    EXPECT_EQ(third->get_header_value("Retry-After"), "3599"); // the first charge's end
    EXPECT_NE(third->body.find("frames of play an hour"), std::string::npos) << third->body;

    // The first is verified with its 2,434 frames; the second is rejected
    // after running to the frame cap, which the next upload pays for.
    const VerifyJob first = *store_->claimJob(clock, 60'000);
    ASSERT_TRUE(store_->finishJob(first, {true, 800, 2434, ""}, clock));
    const VerifyJob second = *store_->claimJob(clock, 60'000);
    ASSERT_TRUE(store_->finishJob(second, {false, 0, 432000, "did not end"}, clock));
    clock += kHourMs / 2;
    const auto charged = hall.upload("ann", seed42Log(3));
    ASSERT_TRUE(charged);
    EXPECT_EQ(charged->status, 429);
    EXPECT_EQ(charged->get_header_value("Retry-After"), "1800"); // the rejected game's end

    clock += kHourMs / 2;
    EXPECT_EQ(hall.upload("ann", seed42Log(3))->status, 202);
    // A duplicate or a refused upload is not charged.
    EXPECT_EQ(hall.upload("ann", seed42Log(3))->status, 409);
    EXPECT_EQ(hall.upload("ann", "not a log")->status, 400);
    EXPECT_EQ(hall.upload("ann", seed42Log(4))->status, 202);
}
} // namespace
