// SPDX-License-Identifier: MIT
#include "store/sqlite/SqliteHallStore.h"

#include "store/LiveSql.h"
#include "store/SharedSql.h"
#include "store/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <iterator>
#include <string>

namespace {
// The queue of verifications is the replays table itself, through its status
// and lease columns; the logs live in a table of their own so that ranking
// queries never page through them. user_version counts the migrations
// applied; a database is brought up to date step by step at start-up, so a
// file written by an older qbhall keeps its games.
const std::string kMigrations[] = {
    // 1: the first layout.
    R"sql(
CREATE TABLE replays (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    content_hash TEXT NOT NULL UNIQUE,
    status TEXT NOT NULL CHECK (status IN ('queued', 'verifying', 'verified', 'rejected')),
    score INTEGER,
    frames INTEGER,
    reason TEXT,
    submitted_ms INTEGER NOT NULL,
    verified_ms INTEGER,
    lease_token INTEGER,
    lease_until_ms INTEGER,
    attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE logs (
    replay_id INTEGER PRIMARY KEY REFERENCES replays(id),
    bytes BLOB NOT NULL
);
CREATE INDEX replays_ranking ON replays (score DESC, frames, submitted_ms, id)
    WHERE status = 'verified';
CREATE INDEX replays_queue ON replays (status, id);
)sql",
    // 2: how long each verification ran, for the statistics.
    R"sql(
ALTER TABLE replays ADD COLUMN verify_ms INTEGER;
CREATE INDEX replays_finished ON replays (verified_ms) WHERE verified_ms IS NOT NULL;
)sql",
    // 3: moderation (when and why a replay was hidden), and fair use (the
    // uploader's address key until the verdict, the frames a verification
    // replayed whatever its verdict). The ranking's index leaves hidden
    // games out, as the ranking does.
    R"sql(
ALTER TABLE replays ADD COLUMN hidden_ms INTEGER;
ALTER TABLE replays ADD COLUMN hidden_reason TEXT;
ALTER TABLE replays ADD COLUMN uploader TEXT;
ALTER TABLE replays ADD COLUMN replayed_frames INTEGER;
DROP INDEX replays_ranking;
CREATE INDEX replays_ranking ON replays (score DESC, frames, submitted_ms, id)
    WHERE status = 'verified' AND hidden_ms IS NULL;
CREATE INDEX replays_hidden ON replays (hidden_ms) WHERE hidden_ms IS NOT NULL;
)sql",
    // 4: live games and their streamed events.
    liveGamesLayout("INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER"),
    // 5: the live games' checks: who replays a stream under a lease, and how
    // far it has come.
    liveChecksLayout("INTEGER"),
};
// The array's length is the layout number, so the five steps make it 5. A new step goes at the
// end. A step already applied to some file must keep its place and text, since user_version
// records only how many have run.
constexpr long long kSchemaVersion = std::size(kMigrations);

} // namespace

// path_ is made absolute at once, so a later change of working directory can't make it name
// another file.
SqliteHallStore::SqliteHallStore(const std::filesystem::path& path)
    : path_(std::filesystem::absolute(path)) {
    // FULLMUTEX puts the connection in SQLite's serialized mode, so threads may share the handle.
    // mutex_ is still needed: it keeps the several calls of one method together, such as a step
    // and the sqlite3_changes after it.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and none when it could not
        // allocate one. The message belongs to that handle, so it is copied before the close.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(path.string() + ": " + why);
    }
    try {
        sqlite3_busy_timeout(db_, 2000);
        // Exclusive locking keeps a second server off this file and lets WAL
        // work without a shared-memory file beside the database.
        sqliteExec(db_, "PRAGMA locking_mode = EXCLUSIVE");
        // Comes after the locking mode: only a connection that is already exclusive at its first
        // WAL access does without the shared-memory file.
        sqliteExec(db_, "PRAGMA journal_mode = WAL");
        sqliteExec(db_, "PRAGMA synchronous = FULL");
        sqliteExec(db_, "PRAGMA foreign_keys = ON");
        migrate();
    } catch (const StoreError& error) {
        // The destructor doesn't run for an object whose constructor throws, so the handle is
        // closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(path.string() + ": " + error.what());
    }
}

SqliteHallStore::~SqliteHallStore() {
    // sqlite3_close refuses a connection that still has unfinalized statements. The methods here
    // keep theirs as locals, so none outlives its call.
    sqlite3_close(db_);
}

// Runs the missing steps and the new version number in one transaction. A failure in any step
// rolls back all of them, and the next start begins again from the old number.
void SqliteHallStore::migrate() {
    // BEGIN IMMEDIATE takes the write lock before the version is read, so a
    // second process starting at the same moment waits and then finds the
    // layout done.
    SqliteTransaction transaction(db_);
    long long found = 0;
    {
        // A new file reads 0, SQLite's default, so every step runs on it. The block finalizes this
        // statement before the steps change the layout.
        SqliteStatement version(db_, "PRAGMA user_version");
        found = version.step() ? version.integer(0) : 0;
    }
    if (found > kSchemaVersion)
        throw StoreError("written by a newer qbhall (layout " + std::to_string(found) + ")");
    // Step n sits at index n - 1, so the number found is also the index of the first missing step:
    // a file at 2 runs indexes 2, 3 and 4, which are steps 3 to 5.
    for (long long step = found; step < kSchemaVersion; ++step)
        sqliteExec(db_, kMigrations[step].c_str());
    sqliteExec(db_, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    transaction.commit();
}

// For callers that already hold mutex_. It is not recursive, so addReplay would deadlock by
// calling queuedCount() instead.
long long SqliteHallStore::queuedCountLocked() {
    SqliteStatement count(db_, "SELECT count(*) FROM replays WHERE status = 'queued'");
    return count.step() ? count.integer(0) : 0;
}

// Looks for the same content, checks the queue and inserts in one transaction, so the replay row
// and its log appear together or not at all. The early returns leave without commit(), having
// written nothing.
AddOutcome SqliteHallStore::addReplay(const NewReplay& replay, long long queueLimit) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement earlier(db_, "SELECT id, hidden_ms IS NOT NULL FROM replays "
                                 "WHERE content_hash = ?1");
    earlier.bind(1, replay.contentHash);
    // Asked before the queue limit, so a repeated upload gets its earlier id even when the queue
    // is full. The third value tells whether that earlier replay is hidden.
    if (earlier.step())
        return {AddOutcome::Kind::Duplicate, earlier.integer(0), earlier.integer(1) != 0};
    // Only waiting replays count, not those being verified. With a limit of 100, an upload is
    // taken at 99 waiting and refused at 100.
    if (queuedCountLocked() >= queueLimit) return {AddOutcome::Kind::QueueFull, 0};

    SqliteStatement insert(db_, "INSERT INTO replays (name, content_hash, status, submitted_ms, "
                                "uploader) VALUES (?1, ?2, 'queued', ?3, ?4)");
    insert.bind(1, replay.name).bind(2, replay.contentHash).bind(3, replay.submittedMs);
    // No uploader is stored as NULL, the same value finishJob leaves after a verdict, so readers
    // meet one form of absence.
    if (replay.uploader.empty())
        insert.bindNull(4);
    else
        insert.bind(4, replay.uploader);
    insert.step();
    // The last row id belongs to the connection; holding mutex_ keeps another thread's insert from
    // replacing it before it is read.
    const long long id = sqlite3_last_insert_rowid(db_);
    SqliteStatement log(db_, "INSERT INTO logs (replay_id, bytes) VALUES (?1, ?2)");
    log.bind(1, id).bindBlob(2, replay.log).step();
    transaction.commit();
    return {AddOutcome::Kind::Added, id};
}

std::optional<ReplayRecord> SqliteHallStore::findReplay(long long id, Visibility visibility) {
    std::lock_guard<std::mutex> hold(mutex_);
    return findReplayLocked(id, visibility);
}

// Expects mutex_ to be held. Under the Public view a hidden replay gives nullopt, just as an
// unknown id does.
std::optional<ReplayRecord> SqliteHallStore::findReplayLocked(long long id, Visibility visibility) {
    static const std::string sql = "SELECT id, name, status, score, frames, reason, submitted_ms, "
                                   "verified_ms, hidden_ms, hidden_reason, uploader, " +
                                   rankSql() +
                                   " FROM replays r WHERE id = ?1 AND (?2 OR hidden_ms IS NULL)";
    SqliteStatement query(db_, sql.c_str());
    // A 1 makes the OR true for every row; a 0 leaves the hidden_ms test to decide.
    query.bind(1, id).bind(2, visibility == Visibility::EvenHidden ? 1LL : 0LL);
    if (!query.step()) return std::nullopt;
    ReplayRecord record;
    // Columns are read by position, so the SELECT list and these indexes must change together; the
    // rank comes last, at 11.
    record.id = query.integer(0);
    record.name = query.text(1);
    record.status = parseStatus(query.text(2));
    record.score = query.maybeInteger(3);
    record.frames = query.maybeInteger(4);
    record.reason = query.maybeText(5);
    record.submittedMs = query.integer(6);
    record.verifiedMs = query.maybeInteger(7);
    record.hiddenMs = query.maybeInteger(8);
    record.hiddenReason = query.maybeText(9);
    record.uploader = query.maybeText(10);
    record.rank = query.maybeInteger(11);
    return record;
}

// Gives the log only of a verified replay that is not hidden. An unknown, waiting, rejected or
// hidden one gives nullopt alike.
std::optional<std::string> SqliteHallStore::verifiedLog(long long id) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteStatement query(db_,
                          "SELECT logs.bytes FROM logs JOIN replays ON replays.id = logs.replay_id "
                          "WHERE replays.id = ?1 AND replays.status = 'verified' "
                          "AND replays.hidden_ms IS NULL");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return query.text(0);
}

// The total covers the whole ranking, not the page, and is read under the same hold of the mutex,
// so no upload or verdict falls between the two queries.
ScorePage SqliteHallStore::scores(long long limit, long long offset) {
    std::lock_guard<std::mutex> hold(mutex_);
    ScorePage page;
    SqliteStatement total(db_, "SELECT count(*) FROM replays WHERE status = 'verified' "
                               "AND hidden_ms IS NULL");
    page.total = total.step() ? total.integer(0) : 0;
    static const std::string rankingSql =
        std::string("SELECT id, name, score, frames, submitted_ms, ") +
        live_sql::kPlayedLiveColumn +
        " FROM replays WHERE status = 'verified' AND hidden_ms IS NULL "
        "ORDER BY score DESC, frames, submitted_ms, id LIMIT ?1 OFFSET ?2";
    SqliteStatement query(db_, rankingSql.c_str());
    query.bind(1, limit).bind(2, offset);
    // Ranks continue from the rows skipped: with an offset of 20 the first entry is 21. This holds
    // because the ORDER BY ends in the unique id, which leaves no ties and keeps pages from
    // overlapping.
    long long rank = offset;
    while (query.step()) {
        RankedReplay entry;
        entry.rank = ++rank;
        entry.id = query.integer(0);
        entry.name = query.text(1);
        entry.score = query.integer(2);
        entry.frames = query.integer(3);
        entry.submittedMs = query.integer(4);
        entry.playedLive = query.integer(5) != 0;
        page.scores.push_back(std::move(entry));
    }
    return page;
}

long long SqliteHallStore::queuedCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return queuedCountLocked();
}

// Picks the next replay by turn, then id, and claims it in the same transaction. The transaction
// is declared before the statements, so they are finalized before it can roll back.
std::optional<VerifyJob> SqliteHallStore::claimJob(long long nowMs, long long leaseMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    static const std::string nextSql =
        "SELECT id FROM (" + queueTurnsSql("?1") + ") ORDER BY turn, id LIMIT 1";
    SqliteStatement next(db_, nextSql.c_str());
    next.bind(1, nowMs);
    if (!next.step()) return std::nullopt;
    std::optional<VerifyJob> job = claimJobOfLocked(next.integer(0), nowMs, leaseMs);
    transaction.commit();
    return job;
}

// Claims one given replay without regard to its turn. LiveChecker uses it for the game it has just
// followed to the end; nullopt there means it could not be claimed.
std::optional<VerifyJob> SqliteHallStore::claimJobOf(long long id, long long nowMs,
                                                     long long leaseMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    std::optional<VerifyJob> job = claimJobOfLocked(id, nowMs, leaseMs);
    transaction.commit();
    return job;
}

std::optional<VerifyJob> SqliteHallStore::claimJobOfLocked(long long id, long long nowMs,
                                                           long long leaseMs) {
    VerifyJob job;
    job.id = id;
    // Each claim gets a new token. finishJob, renewJob and releaseJob match on it, so a worker
    // whose job was claimed again can no longer change the row.
    job.token = newLeaseToken();
    SqliteStatement claim(db_, sqliteText(live_sql::kClaimJobOf).c_str());
    claim.bind(1, job.token).bind(2, nowMs + leaseMs).bind(3, nowMs).bind(4, id);
    if (!claim.step()) return std::nullopt;
    // Steps until no row is left, because SQLite refuses a COMMIT while a writing statement is
    // still in progress.
    while (claim.step()) {
    }
    SqliteStatement log(db_, "SELECT bytes FROM logs WHERE replay_id = ?1");
    log.bind(1, job.id);
    if (log.step()) job.log = log.text(0);
    return job;
}

// Writes the verdict only while the job still carries this token, and returns false otherwise. The
// lease time itself is not tested, so a late verdict counts as long as nobody has claimed the job
// since.
bool SqliteHallStore::finishJob(const VerifyJob& job, const VerifyResult& result, long long nowMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement finish(db_,
                           "UPDATE replays SET status = ?1, score = ?2, frames = ?3, reason = ?4, "
                           "verified_ms = ?5, verify_ms = ?8, replayed_frames = ?9, "
                           "uploader = NULL, lease_token = NULL, lease_until_ms = NULL "
                           "WHERE id = ?6 AND status = 'verifying' AND lease_token = ?7");
    if (result.verified) {
        finish.bind(1, std::string("verified")).bind(2, result.score).bind(3, result.frames);
        finish.bindNull(4);
    } else {
        // A rejected replay keeps no score or frames, only its reason. The frames replayed are
        // still recorded, through ?9, whatever the verdict.
        finish.bind(1, std::string("rejected")).bindNull(2).bindNull(3).bind(4, result.reason);
    }
    finish.bind(5, nowMs).bind(6, job.id).bind(7, job.token).bind(8, result.verifyMs);
    finish.bind(9, result.frames).step();
    const bool written = sqlite3_changes(db_) == 1;
    transaction.commit();
    return written;
}

// Puts the job back in the queue under its old id, with the log untouched. Clearing the token
// makes later calls with this job match nothing.
bool SqliteHallStore::releaseJob(const VerifyJob& job) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteStatement release(db_, "UPDATE replays SET status = 'queued', lease_token = NULL, "
                                 "lease_until_ms = NULL "
                                 "WHERE id = ?1 AND status = 'verifying' AND lease_token = ?2");
    release.bind(1, job.id).bind(2, job.token).step();
    return sqlite3_changes(db_) == 1;
}

bool SqliteHallStore::renewJob(const VerifyJob& job, long long nowMs, long long leaseMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteStatement renew(db_, "UPDATE replays SET lease_until_ms = ?1 "
                               "WHERE id = ?2 AND status = 'verifying' AND lease_token = ?3");
    // The lease runs from now and is not added to the old one: at 1,000,000 with a lease of 60,000
    // it ends at 1,060,000.
    renew.bind(1, nowMs + leaseMs).bind(2, job.id).bind(3, job.token).step();
    return sqlite3_changes(db_) == 1;
}

// This process holds the file alone, so no job being verified has a worker
// left when it starts.
long long SqliteHallStore::requeueUnfinished(long long /*nowMs*/) {
    // The time is ignored because leases aren't consulted: even one that has not run out belongs
    // to a worker that is gone.
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteStatement requeue(db_, "UPDATE replays SET status = 'queued', lease_token = NULL, "
                                 "lease_until_ms = NULL WHERE status = 'verifying'");
    requeue.step();
    return sqlite3_changes(db_);
}

HallStats SqliteHallStore::stats(long long nowMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    HallStats stats;
    SqliteStatement counts(db_, "SELECT count(*) FILTER (WHERE status = 'queued'), "
                                "count(*) FILTER (WHERE status = 'verifying'), "
                                "count(*) FILTER (WHERE status = 'verified'), "
                                "count(*) FILTER (WHERE status = 'rejected') FROM replays");
    if (counts.step()) {
        stats.queued = counts.integer(0);
        stats.verifying = counts.integer(1);
        stats.verified = counts.integer(2);
        stats.rejected = counts.integer(3);
    }
    // SQLite has no percentile function: the median is the middle row, or
    // the mean of the middle two, of the durations in order.
    const long long since = nowMs - 3'600'000;
    SqliteStatement finished(db_, "SELECT count(*) FROM replays WHERE verified_ms >= ?1 "
                                  "AND verify_ms IS NOT NULL");
    finished.bind(1, since);
    const long long count = finished.step() ? finished.integer(0) : 0;
    if (count > 0) {
        SqliteStatement middle(db_,
                               "SELECT verify_ms FROM replays WHERE verified_ms >= ?1 "
                               "AND verify_ms IS NOT NULL ORDER BY verify_ms LIMIT ?2 OFFSET ?3");
        // Five durations give LIMIT 1 OFFSET 2, the third row; four give LIMIT 2 OFFSET 1, the
        // second and third.
        middle.bind(1, since).bind(2, count % 2 ? 1 : 2).bind(3, (count - 1) / 2);
        double sum = 0;
        int taken = 0;
        while (middle.step()) {
            sum += static_cast<double>(middle.integer(0));
            ++taken;
        }
        // Durations of 100, 200, 400 and 900 ms give (200 + 400) / 2 = 300 ms, stored as 0.3
        // seconds. With no durations the field keeps its initial value, and the division is never
        // reached.
        stats.medianVerifySecondsLastHour = sum / taken / 1000.0;
    }
    transaction.commit();
    return stats;
}
