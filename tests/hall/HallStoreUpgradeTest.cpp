// SPDX-License-Identifier: MIT
// Databases written by an older qbhall: a SQLite file and a PostgreSQL
// database of the first layout, each holding a verified game and a queued
// one, are brought up to date when opened, keep their games, and take the
// newer columns at once (the verification time, moderation, the frames
// replayed, the live games and their checks); a layout newer than this
// program's is refused. A PostgreSQL database upgraded while a game streams
// live keeps the game, which its check then takes up.
#include "store/postgres/PgConnection.h"
#include "store/postgres/PgHallStore.h"
#include "store/postgres/PgSchema.h"
#include "store/sqlite/SqliteHallStore.h"
#include "TempPostgres.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// The games both old databases hold: replay 1 verified, replay 2 queued.
constexpr const char* kOldGames = R"sql(
INSERT INTO replays (name, content_hash, status, score, frames, submitted_ms, verified_ms)
    VALUES ('old', 'hash-old', 'verified', 500, 900, 1000, 2000);
INSERT INTO replays (name, content_hash, status, submitted_ms) VALUES ('waiting', 'hash-w', 'queued', 3000);
INSERT INTO logs (replay_id, bytes) VALUES (1, 'old log'), (2, 'waiting log');
)sql";

void expectUpgradedKeepingTheGames(HallStore& store) {
    const ScorePage page = store.scores(10, 0);
    ASSERT_EQ(page.total, 1);
    EXPECT_EQ(page.scores[0].name, "old");
    EXPECT_EQ(page.scores[0].score, 500);
    EXPECT_EQ(store.verifiedLog(1), "old log");
    EXPECT_EQ(store.findReplay(1)->verifiedMs, 2000);

    // The queued game is verified with the new verify_ms column.
    const std::optional<VerifyJob> job = store.claimJob(10'000, 60'000);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->id, 2);
    EXPECT_EQ(job->log, "waiting log");
    ASSERT_TRUE(store.finishJob(*job, {true, 700, 800, "", 1500}, 20'000));
    EXPECT_DOUBLE_EQ(store.stats(20'000).medianVerifySecondsLastHour.value_or(0), 1.5);
    EXPECT_EQ(store.addReplay({"new", "hash-new", "new log", 30'000}, 10).id, 3);
    // The moderation columns: an old game can be hidden.
    ASSERT_TRUE(store.hideReplay(1, "from before the upgrade", 40'000).has_value());
    EXPECT_EQ(store.scores(10, 0).total, 1);
    EXPECT_EQ(store.replayedFrames({1, 2}).size(), 2u);
    // The live games, and their checks' lease and progress.
    const long long live =
        store.startLive({"live", "digest", "192.0.2.1", {1, 0, 0, 1}, 50'000}, 2).value();
    const std::optional<LiveCheckClaim> check = store.claimLiveCheck(50'000, 5'000);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->id, live);
    ASSERT_TRUE(store.renewLiveCheck(*check, 120, 100, 51'000, 5'000));
    EXPECT_EQ(store.findLive(live, 51'000)->checkedFrames, 120);
    EXPECT_EQ(store.findLive(live, 51'000)->checkedScore, 100);
}

// A database marked with layout 99 is refused with the reason.
template <typename Open> void expectRefusedAsNewer(Open open) {
    try {
        open();
        ADD_FAILURE() << "a newer layout was opened";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("newer qbhall (layout 99)"), std::string::npos)
            << error.what();
    }
}

void sqliteExec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const std::string why = message ? message : "";
    sqlite3_free(message);
    ASSERT_EQ(result, SQLITE_OK) << why;
}

TEST(HallStoreUpgradeTest, AnOldSqliteFileIsUpgradedKeepingItsGames) {
    const fs::path folder = fs::temp_directory_path() / ("hallupgrade_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "hall.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The first layout as the first qbhall wrote it.
    sqliteExec(db, R"sql(
CREATE TABLE replays (
    id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
    content_hash TEXT NOT NULL UNIQUE,
    status TEXT NOT NULL CHECK (status IN ('queued', 'verifying', 'verified', 'rejected')),
    score INTEGER, frames INTEGER, reason TEXT, submitted_ms INTEGER NOT NULL,
    verified_ms INTEGER, lease_token INTEGER, lease_until_ms INTEGER,
    attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE logs (replay_id INTEGER PRIMARY KEY REFERENCES replays(id), bytes BLOB NOT NULL);
CREATE INDEX replays_ranking ON replays (score DESC, frames, submitted_ms, id)
    WHERE status = 'verified';
CREATE INDEX replays_queue ON replays (status, id);
PRAGMA user_version = 1;
)sql");
    sqliteExec(db, kOldGames);
    sqlite3_close(db);
    {
        SqliteHallStore store(file);
        expectUpgradedKeepingTheGames(store);
    }

    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqliteExec(db, "PRAGMA user_version = 99");
    sqlite3_close(db);
    expectRefusedAsNewer([&] { SqliteHallStore store(file); });
    fs::remove_all(folder);
}

TEST(HallStoreUpgradeTest, AnOldPostgresDatabaseIsUpgradedKeepingItsGames) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    {
        PgConnection connection(uri);
        connection.exec("BEGIN");
        migratePgSchema(connection, 1);
        connection.execScript(kOldGames);
        connection.exec("COMMIT");
    }
    {
        PgHallStore store(uri);
        expectUpgradedKeepingTheGames(store);
    }

    PgConnection(uri).execScript("UPDATE schema_version SET version = 99");
    expectRefusedAsNewer([&] { PgHallStore store(uri); });
}

TEST(HallStoreUpgradeTest, ALiveGameStreamingWhilePostgresIsUpgradedIsCheckedAfterwards) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    {
        // The layout before the checks, holding a game live at 10 s.
        PgConnection connection(uri);
        connection.exec("BEGIN");
        migratePgSchema(connection, 4);
        connection.execScript(
            "INSERT INTO live_games (name, token_hash, uploader, seed, type, level, version, "
            "state, frames, event_count, last_frame, last_codes, score, started_ms, heard_ms) "
            "VALUES ('ann', 'digest', '192.0.2.1', 7, 0, 0, 1, 'live', 120, 2, 13, '26', 100, "
            "10000, 10000)");
        connection.exec("COMMIT");
    }
    PgHallStore store(uri);
    const std::optional<LiveGame> game = store.findLive(1, 11'000);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->frames, 120);
    EXPECT_EQ(game->score, 100);
    EXPECT_FALSE(game->checkedFrames || game->checkedScore);
    const std::optional<LiveCheckClaim> check = store.claimLiveCheck(11'000, 5'000);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->id, 1);
    EXPECT_FALSE(store.claimLiveCheck(11'000, 5'000).has_value());
}
} // namespace
