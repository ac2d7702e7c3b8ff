// SPDX-License-Identifier: MIT
// Live games checked as they are played, end to end on loopback: a SQLite
// hall takes seed42.log's stream over HTTP while a LiveChecker replays it in
// `qbhall --verify-live` children. The index's score so far is the checker's
// (not the page's claim) at the frame it reports; with no worker threads at
// all, the verdict written after the end can only be the checker's; a check
// whose lease a dead process held is taken over once the lease runs out and
// replays the stream from its start; a final log claiming another score is
// rejected with the game's own.
#include "live/LiveStream.h"
#include "page/TimeText.h"
#include "store/sqlite/SqliteHallStore.h"
#include "workers/LiveChecker.h"

#include "RunningHall.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {
constexpr long long kLeaseMs = 1500;
constexpr long long kClaimedScore = 12345;

class LiveCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
        folder_ = fs::temp_directory_path() / ("hall_check_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        store_ = std::make_unique<SqliteHallStore>(folder_ / "hall.db");
        hall_ = std::make_unique<RunningHall>(*store_, HallServerSettings{});
        log_ = seed42Text();
        events_ = logEvents(log_);
        limits_.frameCap = 432000;
        workers_ = std::make_unique<WorkerPool>(*store_, QB_QBHALL_EXE,
                                                fs::path(QB_GAME_DIR) / "data", limits_, kLeaseMs);
        workers_->start(0); // no worker threads: only the checker verifies
        checker_ = std::make_unique<LiveChecker>(*store_, *workers_, QB_QBHALL_EXE,
                                                 fs::path(QB_GAME_DIR) / "data", limits_, kLeaseMs);
    }
    void TearDown() override {
        checker_.reset();
        workers_.reset();
        hall_.reset();
        store_.reset();
        fs::remove_all(folder_);
    }

    std::pair<long long, std::string> start() { return hall_->startLive(); }
    // The stream's batches of 60 frames from `from` up to `to`, claiming kClaimedScore.
    void stream(long long id, const std::string& token, long long from, long long to) {
        for (long long at = from; at < to; at += 60) {
            const auto answer =
                post(id, "events", token, liveBatch(events_, at, at + 60, kClaimedScore).dump());
            ASSERT_TRUE(answer);
            ASSERT_EQ(answer->status, 200) << answer->body;
        }
    }
    httplib::Result post(long long id, const std::string& what, const std::string& token,
                         const std::string& body) {
        return hall_->postLive(id, what, token, body);
    }
    json index(long long id) { return hall_->liveIndex(id); }
    // Waits up to `within` for the index to report `frames` checked.
    json checkedTo(long long id, long long frames, std::chrono::milliseconds within) {
        const auto until = std::chrono::steady_clock::now() + within;
        json live = index(id);
        while (live["checked"] != frames && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            live = index(id);
        }
        return live;
    }
    // Ends the game with log and waits up to 5 s for its replay's verdict.
    std::optional<ReplayRecord> end(long long id, const std::string& token, const std::string& log,
                                    long long& waitedMs) {
        const auto ended = post(id, "end", token, log);
        if (!ended || ended->status != 202) return std::nullopt;
        const auto from = std::chrono::steady_clock::now();
        const long long replay = json::parse(ended->body)["id"];
        for (int i = 0; i < 500; ++i) {
            std::optional<ReplayRecord> record = store_->findReplay(replay);
            if (record && (record->status == ReplayStatus::Verified ||
                           record->status == ReplayStatus::Rejected)) {
                waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - from)
                               .count();
                return record;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    fs::path folder_;
    std::unique_ptr<SqliteHallStore> store_;
    std::unique_ptr<RunningHall> hall_;
    VerifyLimits limits_;
    std::unique_ptr<WorkerPool> workers_;
    std::unique_ptr<LiveChecker> checker_;
    std::string log_;
    std::vector<LiveEvent> events_;
};
} // namespace

TEST_F(LiveCheckTest, TheHallReplaysTheStreamAsItComesAndGivesTheVerdictAtItsEnd) {
    checker_->start(4);
    const auto [id, token] = start();
    ASSERT_GT(id, 0);
    stream(id, token, 0, 1200);
    const json halfway = checkedTo(id, 1200, 5s);
    ASSERT_EQ(halfway["checked"], 1200) << halfway.dump();
    EXPECT_EQ(halfway["claimedScore"], kClaimedScore);
    EXPECT_GT(halfway["score"].get<long long>(), 0);
    EXPECT_LT(halfway["score"].get<long long>(), 800);
    stream(id, token, 1200, 2400);
    ASSERT_EQ(checkedTo(id, 2400, 5s)["checked"], 2400);

    long long waitedMs = 0;
    testing::internal::CaptureStdout();
    const std::optional<ReplayRecord> verdict = end(id, token, log_, waitedMs);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("live " + std::to_string(id) + ": replay " +
                           std::to_string(verdict ? verdict->id : 0) +
                           " checked as it was played, to frame 2424"),
              std::string::npos)
        << printed;
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->status, ReplayStatus::Verified) << verdict->reason.value_or("");
    EXPECT_EQ(verdict->score, 800);
    EXPECT_EQ(verdict->frames, 2434);
    EXPECT_LT(waitedMs, 2000);
    std::printf("verdict %lld ms after the end\n", waitedMs);
    EXPECT_EQ(index(id)["rank"], 1);
}

TEST_F(LiveCheckTest, ACheckWhoseProcessDiedIsTakenOverAndAnotherScoreIsRejected) {
    const auto [id, token] = start();
    ASSERT_GT(id, 0);
    // A process that claimed the check and died: its lease runs out.
    ASSERT_TRUE(store_->claimLiveCheck(nowMs(), kLeaseMs));
    checker_->start(4);
    stream(id, token, 0, 1800);
    const json taken = checkedTo(id, 1800, 8s);
    ASSERT_EQ(taken["checked"], 1800) << taken.dump();

    std::string claimsMore = log_;
    claimsMore.replace(claimsMore.find("score: 800"), 10, "score: 900");
    long long waitedMs = 0;
    const std::optional<ReplayRecord> verdict = end(id, token, claimsMore, waitedMs);
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->status, ReplayStatus::Rejected);
    EXPECT_EQ(verdict->reason, "the log says 900, its game scores 800");
}
