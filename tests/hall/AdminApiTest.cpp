// SPDX-License-Identifier: MIT
// The operator's side of the hall over HTTP: the admin token file's rules
// (a table of files refused and accepted), the requests the admin API
// refuses before their body (no token, another token, another scheme,
// through a proxy under --admin-direct-only, over the limit) and its
// absence without a token; hiding a verified game takes it out of the
// ranking, its download, GET /api/replays/ID and the page, a new upload of
// its log gets 409 without the id, the list shows it, showing brings it
// back; a backup answers its name and size, and 501 where the store has
// its own tool. Runs HallServer on a free loopback port over a SQLite file.
#include "http/HallServer.h"
#include "store/sqlite/SqliteHallStore.h"

#include "RunningHall.h"
#include "StubHallStore.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {
// Exactly 32 characters, the shortest length the token file may hold, so dropping one character
// makes it too short.
const std::string kToken = "3e1c0a9f5b7d4e2a8c6f0b1d9e7a5c3f";

// The process id keeps test runs that go on at the same time apart. Whatever an earlier call with
// the same name left is deleted, so the folder always starts empty.
fs::path scratchFolder(const std::string& name) {
    const fs::path folder =
        fs::temp_directory_path() / ("hall_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

fs::path writeFile(const fs::path& file, const std::string& text, mode_t mode) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode changes. Setting the mode with chmod makes it exact, whatever the umask is.
    std::ofstream(file, std::ios::binary) << text;
    chmod(file.c_str(), mode);
    return file;
}

httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

TEST(AdminTokenTest, TheFileMustHoldALongVisibleTokenThatOnlyItsOwnerMayRead) {
    const fs::path folder = scratchFolder("token");
    // Only the first line counts, and its line ending, LF or CRLF, is dropped: a leading newline
    // therefore means an empty token. The short row has 31 characters. The row with a space has
    // 33, so it passes the length rule and fails on the space. Mode 0601 gives others no read bit
    // and is refused all the same.
    const struct {
        const char* text;
        mode_t mode;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"3e1c0a9f5b7d4e2a8c6f0b1d9e7a5c3f\n", 0600, nullptr},
        {"3e1c0a9f5b7d4e2a8c6f0b1d9e7a5c3f\r\nsecond line ignored\n", 0400, nullptr},
        {"3e1c0a9f5b7d4e2a8c6f0b1d9e7a5c3f", 0640, nullptr}, // the group may read: systemd's ACL
        {"3e1c0a9f5b7d4e2a8c6f0b1d9e7a5c3\n", 0600, "shorter than 32"},
        {"\n3e1c0a9f5b7d4e2a8c6f0b1d9e7a5c3f\n", 0600, "shorter than 32"},
        {"3e1c0a9f5b7d4e2a8c6f0b1d9e7a5c3f\n", 0604, "other users may read"},
        {"3e1c0a9f5b7d4e2a8c6f0b1d9e7a5c3f\n", 0601, "other users may read"},
        {"3e1c0a9f5b7d4e2a 8c6f0b1d9e7a5c3f\n", 0600, "visible ASCII"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The files are named 1, 2 and so on, so n in a failure message is the row of the table.
        const fs::path file = writeFile(folder / std::to_string(++n), c.text, c.mode);
        std::string why;
        const std::optional<AdminToken> token = AdminToken::load(file, why);
        if (!c.refusal) {
            ASSERT_TRUE(token.has_value()) << n << ": " << why;
            EXPECT_TRUE(token->matches(kToken)) << n;
            // One character too many and one too few must both fail: a match on a part of the
            // token is not enough.
            EXPECT_FALSE(token->matches(kToken + "0")) << n;
            EXPECT_FALSE(token->matches(kToken.substr(1))) << n;
        } else {
            EXPECT_FALSE(token.has_value()) << n;
            EXPECT_NE(why.find(c.refusal), std::string::npos) << n << ": " << why;
            // Only the first eight characters are searched for, so a message quoting just the
            // start of the token fails as well.
            EXPECT_EQ(why.find("3e1c0a9f"), std::string::npos) << "the token was printed";
        }
    }
    std::string why;
    // For a missing file the wording is left open; the next call passes the folder itself, and
    // there the reason is checked.
    EXPECT_FALSE(AdminToken::load(folder / "missing", why).has_value());
    EXPECT_FALSE(AdminToken::load(folder, why).has_value());
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    fs::remove_all(folder);
}

// Each test runs its own RunningHall over store_ and also calls the store directly, in place of
// the workers. The hall is a local of the test body, so it is gone before TearDown drops the
// store.
class AdminApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
        folder_ = scratchFolder("admin");
        store_ = std::make_unique<SqliteHallStore>(folder_ / "hall.db");
    }
    void TearDown() override {
        // The store goes first, so that the database is closed before its folder is deleted.
        store_.reset();
        fs::remove_all(folder_);
    }

    HallServerSettings withToken() {
        HallServerSettings settings;
        std::string why;
        // Goes through a real token file, as the operator's setting does. The reason is not looked
        // at: if loading failed, adminToken would stay empty and the admin requests would get 404.
        settings.adminToken =
            AdminToken::load(writeFile(folder_ / "token", kToken + "\n", 0600), why);
        // High enough to keep the limit out of the way; the test of the limit lowers it.
        settings.uploadsPerMinute = 1000;
        return settings;
    }

    // Uploads seed42 as name and writes its verdict as the workers would.
    long long uploadVerified(RunningHall& hall, const std::string& name, int variant) {
        const auto answer = hall.upload(name, seed42Log(variant));
        EXPECT_TRUE(answer && answer->status == 202) << (answer ? answer->body : "no answer");
        // Each upload is finished before the next begins, so the job claimed here is the one just
        // queued.
        const std::optional<VerifyJob> job = store_->claimJob(1, 60'000);
        // 800 is the score that the hide answer is later expected to show.
        EXPECT_TRUE(job && store_->finishJob(*job, {true, 800, 2434, ""}, 2));
        // The job's id serves the tests as the replay's id. Without a job it is 0; the function
        // returns a value, so it can only use EXPECT, which does not stop it.
        return job ? job->id : 0;
    }

    fs::path folder_;
    std::unique_ptr<SqliteHallStore> store_;
};

TEST_F(AdminApiTest, RequestsWithoutTheTokenAreRefusedBeforeTheirBody) {
    HallServerSettings settings = withToken();
    // Exactly the seven rows below and the hide after them, so the ninth request is the first over
    // the limit. A new row needs a higher number here.
    settings.uploadsPerMinute = 8;
    RunningHall hall(*store_, settings);
    // Without a usable bearer token the answer is 401, with a wrong one 403. The name of the
    // scheme may be in lower case.
    const struct {
        httplib::Headers headers;
        int status;
    } cases[] = {
        {{}, 401},
        {{{"Authorization", "Basic " + kToken}}, 401},
        {{{"Authorization", "Bearer"}}, 401},
        {bearer("wrong-token-wrong-token-wrong-token"), 403},
        {bearer(kToken + "0"), 403},
        {{{"Authorization", "bearer " + kToken}}, 200},
        {bearer(kToken), 200},
    };
    for (const auto& c : cases) {
        const auto answer = hall.client().Get("/api/admin/hidden", c.headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        if (c.status == 401) {
            EXPECT_EQ(answer->get_header_value("WWW-Authenticate"), "Bearer");
        }
    }
    // A hide without the token is refused with its body unread.
    const auto hide =
        hall.client().Post("/api/admin/replays/1/hide", R"({"reason": "x"})", "application/json");
    ASSERT_TRUE(hide);
    // The store is empty, so 401 and not 404 shows that the token is checked before the replay is
    // looked up.
    EXPECT_EQ(hide->status, 401);
    // Every admin request counts, right token or not: eight a minute here.
    const auto over = hall.client().Get("/api/admin/hidden", bearer(kToken));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 429);
    EXPECT_EQ(over->get_header_value("Retry-After"), "60");
}

TEST_F(AdminApiTest, DirectOnlyRefusesWhatCameThroughAProxyAndNoTokenMeansNoAdminApi) {
    HallServerSettings settings = withToken();
    settings.adminDirectOnly = true;
    {
        // The inner block stops this hall before the second one starts over the same store.
        RunningHall hall(*store_, settings);
        // The token is right each time, so the header alone causes the 403; the request after the
        // loop, without one, gets 200.
        for (const char* header : {"X-Forwarded-For", "Forwarded", "X-Real-IP"}) {
            httplib::Headers headers = bearer(kToken);
            headers.emplace(header, "203.0.113.9");
            const auto answer = hall.client().Get("/api/admin/hidden", headers);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 403) << header;
            EXPECT_NE(answer->body.find("proxy"), std::string::npos) << answer->body;
        }
        EXPECT_EQ(hall.client().Get("/api/admin/hidden", bearer(kToken))->status, 200);
    }
    RunningHall hall(*store_, HallServerSettings{});
    // Even a well-formed token gets 404 and not 401 or 403: without a token of its own the hall
    // has no such paths.
    EXPECT_EQ(hall.client().Get("/api/admin/hidden", bearer(kToken))->status, 404);
    EXPECT_EQ(hall.client().Post("/api/admin/backup", bearer(kToken), "", "")->status, 404);
}

TEST_F(AdminApiTest, AHiddenGameLeavesTheHallUntilItIsShown) {
    RunningHall hall(*store_, withToken());
    // Two variants of the log make two separate games, one to hide and one that must stay
    // untouched.
    const long long kept = uploadVerified(hall, "kept", 1);
    const long long gone = uploadVerified(hall, "Offensive", 2);
    const std::string path = "/api/admin/replays/" + std::to_string(gone);

    // In order: no JSON, JSON but no object, no reason, a reason that is no string, and one of
    // spaces only.
    for (const char* body : {"reason", "[]", "{}", R"({"reason": 5})", R"({"reason": "  "})"}) {
        const auto refused = hall.client().Post(path + "/hide", bearer(kToken), body, "text/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << body;
    }
    const auto hidden = hall.client().Post(path + "/hide", bearer(kToken),
                                           R"({"reason": " an insult "})", "application/json");
    ASSERT_TRUE(hidden);
    ASSERT_EQ(hidden->status, 200) << hidden->body;
    const json entry = json::parse(hidden->body);
    EXPECT_EQ(entry["id"], gone);
    EXPECT_EQ(entry["name"], "Offensive");
    EXPECT_EQ(entry["score"], 800);
    // The spaces around the reason were trimmed.
    EXPECT_EQ(entry["reason"], "an insult");
    // The time of hiding is given in UTC, marked by the Z.
    EXPECT_TRUE(entry["hidden"].get<std::string>().ends_with("Z"));

    const std::string id = std::to_string(gone);
    EXPECT_EQ(hall.client().Get("/api/replays/" + id)->status, 404);
    EXPECT_EQ(hall.client().Get("/replays/" + id + ".log")->status, 404);
    EXPECT_EQ(hall.client().Get("/api/replays/" + std::to_string(kept))->status, 200);
    const json scores = json::parse(hall.client().Get("/api/scores")->body);
    EXPECT_EQ(scores["total"], 1);
    EXPECT_EQ(scores["scores"][0]["id"], kept);
    EXPECT_EQ(hall.client().Get("/")->body.find("Offensive"), std::string::npos);
    // The same log under another name: the log decides, not the uploader. The 409 comes without an
    // id, so the uploader is not pointed to the hidden game.
    const auto again = hall.upload("someone", seed42Log(2));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_FALSE(json::parse(again->body).contains("id")) << again->body;

    const json list = json::parse(hall.client().Get("/api/admin/hidden", bearer(kToken))->body);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    // The list must hold the very object the hide answered, time and reason included.
    EXPECT_EQ(list[0], entry);
    EXPECT_EQ(hall.client()
                  .Post("/api/admin/replays/999/hide", bearer(kToken), R"({"reason": "x"})",
                        "application/json")
                  ->status,
              404);
    EXPECT_EQ(hall.client().Post("/api/admin/replays/999/show", bearer(kToken), "", "")->status,
              404);

    const auto shown = hall.client().Post(path + "/show", bearer(kToken), "", "");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    // No job was claimed or finished since the hide, so the earlier verdict was kept and counts
    // again.
    EXPECT_EQ(json::parse(shown->body)["status"], "verified");
    EXPECT_EQ(hall.client().Get("/replays/" + id + ".log")->body, seed42Log(2));
    EXPECT_EQ(json::parse(hall.client().Get("/api/scores")->body)["total"], 2);
    EXPECT_TRUE(json::parse(hall.client().Get("/api/admin/hidden", bearer(kToken))->body).empty());
}

TEST_F(AdminApiTest, ABackupAnswersItsNameAndSizeAnd501WhereTheDatabaseHasItsOwnTool) {
    HallServerSettings settings = withToken();
    settings.backup = {folder_ / "copies", 0};
    fs::create_directories(folder_ / "copies");
    {
        RunningHall hall(*store_, settings);
        uploadVerified(hall, "ann", 1);
        const auto answer = hall.client().Post("/api/admin/backup", bearer(kToken), "", "");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const json copy = json::parse(answer->body);
        // The answer gives a bare file name, which is resolved against the backup folder from the
        // settings.
        const fs::path file = folder_ / "copies" / copy["name"].get<std::string>();
        EXPECT_EQ(copy["size"], static_cast<long long>(fs::file_size(file)));
        // Opening the copy as a store of its own shows that it is a complete database holding the
        // one verified game.
        EXPECT_EQ(SqliteHallStore(file).scores(10, 0).total, 1);
    }
    StubHallStore shared; // refuses as PgHallStore does
    RunningHall hall(shared, withToken());
    const auto refused = hall.client().Post("/api/admin/backup", bearer(kToken), "", "");
    ASSERT_TRUE(refused);
    // The token is accepted, so the 501 comes from the store's refusal and not from the access
    // check.
    EXPECT_EQ(refused->status, 501);
}
} // namespace
