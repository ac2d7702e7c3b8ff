// SPDX-License-Identifier: MIT
// The hall's HTTP answers that depend on the store's state rather than on
// the request: GET /api/stats as JSON (with and without a median), and 503
// with Retry-After for every kind of request while the database cannot be
// reached (an upload with and without Expect: 100-continue, the API, the
// page). And a body that no route reads is refused before it arrives, a
// request without a length has no body on every route, and a form of only
// a log over its limit is refused as too large. Runs
// HallServer on a free loopback port over a store whose answers the test
// sets.
#include "http/HallServer.h"

#include "LoopbackSocket.h"
#include "RunningHall.h"
#include "StubHallStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;
using json = nlohmann::json;

// Answers stats with `stats`, or throws StoreError from every call while down.
class SwitchedStore : public StubHallStore {
  public:
    std::atomic<bool> down{false};
    HallStats canned;

    AddOutcome addReplay(const NewReplay&, long long) override { return check(AddOutcome{}); }
    std::optional<ReplayRecord> findReplay(long long, Visibility = Visibility::Public) override {
        return check(std::nullopt);
    }
    std::optional<std::string> verifiedLog(long long) override { return check(std::nullopt); }
    ScorePage scores(long long, long long) override { return check(ScorePage{}); }
    long long queuedCount() override { return check(0LL); }
    std::optional<VerifyJob> claimJob(long long, long long) override { return check(std::nullopt); }
    bool finishJob(const VerifyJob&, const VerifyResult&, long long) override {
        return check(false);
    }
    bool renewJob(const VerifyJob&, long long, long long) override { return check(false); }
    bool releaseJob(const VerifyJob&) override { return check(false); }
    long long requeueUnfinished(long long) override { return check(0LL); }
    HallStats stats(long long) override { return check(canned); }

  private:
    template <typename T> T check(T value) {
        if (down)
            throw StoreError("cannot connect to PostgreSQL: the database system is starting up");
        return value;
    }
};

class HallServerTest : public ::testing::Test {
  protected:
    httplib::Client client() { return hall.client(); }

    SwitchedStore store;
    RunningHall hall{store, HallServerSettings{}};
};

TEST_F(HallServerTest, StatsCountTheStatesAndGiveTheMedianOrNull) {
    store.canned = {3, 1, 40, 2, 0.25};
    auto answer = client().Get("/api/stats");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(json::parse(answer->body),
              json::parse(R"({"queued": 3, "verifying": 1, "verified": 40, "rejected": 2,
                              "median_verify_seconds_last_hour": 0.25})"));
    store.canned.medianVerifySecondsLastHour.reset();
    answer = client().Get("/api/stats");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(json::parse(answer->body).at("median_verify_seconds_last_hour").is_null());
}

TEST_F(HallServerTest, EveryRequestGets503WhileTheDatabaseCannotBeReached) {
    store.down = true;
    const httplib::MultipartFormDataItems form = {{"name", "ann", "", ""},
                                                  {"log", "a log", "LASTPLAY.log", "text/plain"}};
    // The 100-continue hook runs outside the library's exception handling.
    for (const httplib::Headers& headers : {httplib::Headers{}, {{"Expect", "100-continue"}}}) {
        auto upload = client().Post("/api/replays", headers, form);
        ASSERT_TRUE(upload) << headers.size();
        EXPECT_EQ(upload->status, 503);
        EXPECT_EQ(upload->get_header_value("Retry-After"), "5");
        EXPECT_NE(json::parse(upload->body).at("error").get<std::string>().find("database"),
                  std::string::npos);
    }
    for (const char* path : {"/api/stats", "/api/scores", "/api/replays/1"}) {
        auto answer = client().Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 503) << path;
        EXPECT_TRUE(json::parse(answer->body).contains("error")) << path;
    }
    for (const char* path : {"/", "/replays/1.log"}) {
        auto answer = client().Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 503) << path;
        EXPECT_NE(answer->body.find("database"), std::string::npos) << path;
    }
    store.down = false;
    auto back = client().Get("/api/stats");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200);
}

TEST_F(HallServerTest, ABodyNoRouteReadsIsRefusedBeforeItArrives) {
    // Only the heads are sent: an answer proves that no body was awaited.
    for (const char* head :
         {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n",
          "GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"}) {
        const int fd = connectLoopback(hall.port());
        ASSERT_GE(fd, 0);
        const std::string request = head;
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        const std::string answer = readUntilClosed(fd);
        close(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << head << answer;
        EXPECT_NE(answer.find("takes no body"), std::string::npos) << head << answer;
    }
    auto empty = client().Get("/healthz", {{"Content-Length", "0"}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
}

TEST_F(HallServerTest, ARequestWithoutALengthHasNoBodyOnEveryRoute) {
    // Neither Content-Length nor Transfer-Encoding: answered at once, not
    // when the client gives up and closes.
    const struct {
        const char* head;
        const char* status;
    } cases[] = {
        {"POST /api/replays HTTP/1.1\r\n", "HTTP/1.1 400"},
        {"POST /healthz HTTP/1.1\r\n", "HTTP/1.1 404"},
        {"PUT / HTTP/1.1\r\n", "HTTP/1.1 404"},
        {"DELETE /api/scores HTTP/1.1\r\n", "HTTP/1.1 404"},
        {"POST /api/admin/replays/1/show HTTP/1.1\r\nAuthorization: Bearer x\r\n", "HTTP/1.1 404"},
    };
    for (const auto& [head, status] : cases) {
        const int fd = connectLoopback(hall.port());
        ASSERT_GE(fd, 0);
        const std::string request = std::string(head) + "Host: x\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        const std::string answer = readUntilClosed(fd);
        close(fd);
        EXPECT_EQ(answer.rfind(status, 0), 0u) << head << answer;
    }
}

TEST_F(HallServerTest, AFormOfOnlyALogOverItsLimitIsTooLarge) {
    auto upload = client().Post(
        "/api/replays", httplib::MultipartFormDataItems{{"log", std::string(kMaxLogBytes + 1, 'x'),
                                                         "LASTPLAY.log", "text/plain"}});
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 413);
    EXPECT_NE(upload->body.find("larger than 2 MiB"), std::string::npos) << upload->body;
}
} // namespace
