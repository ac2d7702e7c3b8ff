// SPDX-License-Identifier: MIT
// Live games over HTTP against a SQLite hall on loopback: seed42.log streamed
// in batches of a second and ended with its log is stored as an upload and
// its segments add up to the log; the index's and the segments' cache
// headers; forged streams (frames backwards, an unknown button, a button
// twice in a frame, a final log that differs) end rejected with the reason,
// a wrong token changes nothing and no answer holds a token but the start's;
// a stream that falls silent is abandoned; one address has its live games.
#include "live/LiveStream.h"
#include "store/sqlite/SqliteHallStore.h"

#include "RunningHall.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {
class LiveApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
        folder_ = fs::temp_directory_path() / ("hall_live_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        store_ = std::make_unique<SqliteHallStore>(folder_ / "hall.db");
        settings_.clock = [this] { return clock_.load(); };
        settings_.livePerAddress = 2;
        hall_ = std::make_unique<RunningHall>(*store_, settings_);
        log_ = seed42Text();
        events_ = logEvents(log_);
    }
    void TearDown() override {
        hall_.reset();
        store_.reset();
        fs::remove_all(folder_);
    }

    std::pair<long long, std::string> start(const std::string& name = "ann") {
        const auto started = hall_->startLive(name);
        EXPECT_GT(started.first, 0);
        return started;
    }
    httplib::Result post(long long id, const std::string& what, const std::string& token,
                         const std::string& body) {
        return hall_->postLive(id, what, token, body);
    }
    json index(long long id) { return hall_->liveIndex(id); }

    std::atomic<long long> clock_{1'000'000};
    fs::path folder_;
    std::unique_ptr<SqliteHallStore> store_;
    HallServerSettings settings_;
    std::unique_ptr<RunningHall> hall_;
    std::string log_;
    std::vector<LiveEvent> events_;
};

TEST_F(LiveApiTest, AStreamedGameEndsAsAnUploadAndItsSegmentsAreTheLog) {
    const auto [id, token] = start();
    ASSERT_GT(id, 0);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(index(id)["state"], "live");
    EXPECT_EQ(index(id).dump().find(token), std::string::npos);
    // The stream stops a second short of the last event; the log brings the rest.
    const long long last = events_.back().frame;
    long long sent = 0;
    for (; sent + 60 <= last - 60; sent += 60) {
        const auto answer = post(id, "events", token, liveBatch(events_, sent, sent + 60).dump());
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        clock_ += 1000;
    }
    const json live = index(id);
    EXPECT_EQ(live["frames"], sent);
    EXPECT_EQ(live["segments"], sent / 60);
    EXPECT_EQ(store_->liveNow(clock_).size(), 1u);

    const auto listed = hall_->client().Get("/api/live");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->get_header_value("Cache-Control"), "public, max-age=1");
    EXPECT_EQ(json::parse(listed->body)["live"][0]["id"], id);

    const auto indexAnswer = hall_->client().Get("/api/live/" + std::to_string(id));
    EXPECT_EQ(indexAnswer->get_header_value("Cache-Control"), "public, max-age=1");
    const auto complete = hall_->client().Get("/api/live/" + std::to_string(id) + "/segments/0");
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->status, 200);
    EXPECT_EQ(complete->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    const std::string etag = complete->get_header_value("ETag");
    EXPECT_FALSE(etag.empty());
    const auto again = hall_->client().Get("/api/live/" + std::to_string(id) + "/segments/0",
                                           {{"If-None-Match", etag}});
    EXPECT_EQ(again->status, 304);
    const auto incomplete = hall_->client().Get("/api/live/" + std::to_string(id) + "/segments/" +
                                                std::to_string(sent / 60));
    EXPECT_EQ(incomplete->status, 404);
    EXPECT_EQ(incomplete->get_header_value("Cache-Control"), "no-store");

    const auto ended = post(id, "end", token, log_);
    ASSERT_TRUE(ended);
    ASSERT_EQ(ended->status, 202) << ended->body;
    const long long replay = json::parse(ended->body)["id"];
    EXPECT_EQ(store_->findReplay(replay)->status, ReplayStatus::Queued);
    const json over = index(id);
    EXPECT_EQ(over["state"], "ended");
    EXPECT_EQ(over["upload"], replay);
    EXPECT_TRUE(over["replay"].is_null()) << "not verified yet";
    EXPECT_TRUE(store_->liveNow(clock_).empty());

    // Every segment together is the log's events, and the stream takes nothing more.
    std::vector<LiveEvent> watched;
    for (long long k = 0; k < over["segments"].get<long long>(); ++k) {
        const auto segment = hall_->client().Get("/api/live/" + std::to_string(id) + "/segments/" +
                                                 std::to_string(k));
        ASSERT_EQ(segment->status, 200);
        const json body = json::parse(segment->body);
        for (const json& event : body["events"]) watched.push_back({event[0], event[1], event[2]});
    }
    EXPECT_EQ(watched, events_);
    EXPECT_EQ(liveLogText({1549, 0, 0, 60513}, 800, watched), log_) << "seed42 scored 800";
    EXPECT_EQ(post(id, "events", token, liveBatch(events_, 0, 0).dump())->status, 409);
}

TEST_F(LiveApiTest, AForgedStreamEndsRejectedWithItsReasonAndAWrongTokenChangesNothing) {
    const struct {
        const char* what;
        json batch; // after a first batch of frames [0, 120) with an event at 100
        const char* reason;
    } cases[] = {
        {"frames backwards", {{"events", json::array()}, {"frames", 60}}, "went backwards"},
        {"an event before the complete frame",
         {{"events", {{110, 26, 1}}}, {"frames", 180}},
         "went backwards"},
        {"an unknown button", {{"events", {{130, 27, 1}}}, {"frames", 180}}, "unknown button"},
        {"an unknown kind", {{"events", {{130, 26, 3}}}, {"frames", 180}}, "unknown kind"},
        {"a button twice in a frame",
         {{"events", {{130, 26, 1}, {130, 26, 2}}}, {"frames", 180}},
         "more events than its frames allow"},
        {"an event past the complete frame",
         {{"events", {{200, 26, 1}}}, {"frames", 180}},
         "past the frame"},
    };
    for (const auto& c : cases) {
        clock_ += 61'000; // each game's predecessor is abandoned by then
        const auto [id, token] = start();
        ASSERT_GT(id, 0) << c.what;
        ASSERT_EQ(
            post(id, "events", token, json{{"events", {{100, 26, 1}}}, {"frames", 120}}.dump())
                ->status,
            200);
        const auto wrong = post(id, "events", std::string(64, '0'), c.batch.dump());
        EXPECT_EQ(wrong->status, 403) << c.what;
        EXPECT_EQ(index(id)["state"], "live") << c.what;
        const auto forged = post(id, "events", token, c.batch.dump());
        ASSERT_TRUE(forged);
        EXPECT_EQ(forged->status, 400) << c.what;
        EXPECT_NE(forged->body.find(c.reason), std::string::npos) << c.what << forged->body;
        EXPECT_EQ(forged->body.find(token), std::string::npos);
        const json after = index(id);
        EXPECT_EQ(after["state"], "rejected") << c.what;
        EXPECT_NE(after["reason"].get<std::string>().find(c.reason), std::string::npos);
    }
    // A final log that is not the stream.
    clock_ += 61'000;
    const auto [id, token] = start();
    ASSERT_EQ(post(id, "events", token, liveBatch(events_, 0, 600).dump())->status, 200);
    std::string other = log_;
    other.replace(other.find("seed: 1549"), 10, "seed: 1550");
    const auto differs = post(id, "end", token, other);
    EXPECT_EQ(differs->status, 400);
    EXPECT_EQ(index(id)["reason"], "the final log differs from the stream");
    EXPECT_EQ(store_->queuedCount(), 0);
}

TEST_F(LiveApiTest, ASilentStreamIsAbandonedAndAnAddressHasItsLiveGames) {
    const auto [first, token] = start();
    ASSERT_GT(first, 0);
    ASSERT_GT(start().first, 0);
    const auto third = hall_->client().Post(
        "/api/live",
        json{{"name", "ann"}, {"seed", 1}, {"type", 0}, {"level", 0}, {"version", 60513}}.dump(),
        "application/json");
    EXPECT_EQ(third->status, 429);
    EXPECT_NE(third->body.find("2 live games"), std::string::npos) << third->body;
    // An empty batch (a paused game) keeps the first one alive.
    clock_ += 50'000;
    EXPECT_EQ(post(first, "events", token, liveBatch(events_, 0, 0).dump())->status, 200);
    clock_ += 20'000;
    EXPECT_EQ(index(first)["state"], "live");
    EXPECT_EQ(index(first + 1)["state"], "abandoned");
    EXPECT_EQ(index(first + 1)["reason"], kLiveAbandonedReason);
    clock_ += 60'001;
    EXPECT_EQ(index(first)["state"], "abandoned");
    EXPECT_EQ(post(first, "end", token, log_)->status, 409);
    // The player's page then uploads the log as usual.
    EXPECT_EQ(hall_->upload("ann", log_)->status, 202);
    EXPECT_EQ(hall_->client().Post("/api/live", "{", "application/json")->status, 400);
}
} // namespace
