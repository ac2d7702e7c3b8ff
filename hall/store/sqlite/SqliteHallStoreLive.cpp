// SPDX-License-Identifier: MIT
// SqliteHallStore's live games (the SQL is LiveSql's, shared with PostgreSQL).
#include "store/LiveSql.h"
#include "store/sqlite/SqliteHallStore.h"
#include "store/sqlite/SqliteStatement.h"

#include <sqlite3.h>

namespace {
// The converted text is a temporary that lives until the statement is prepared, which is long
// enough because SQLite keeps its own copy. The statement can't be copied; returning it works
// because it is built directly in the caller's place.
SqliteStatement prepared(sqlite3* db, const std::string& shared) {
    return SqliteStatement(db, sqliteText(shared).c_str());
}

// Reads by position, so the indexes must follow the column list of live_sql::kSelect, which
// findLive and liveNow both use.
LiveGame readLiveGame(const SqliteStatement& row) {
    LiveGame game;
    game.id = row.integer(0);
    game.name = row.text(1);
    game.tokenHash = row.text(2);
    game.uploader = row.text(3);
    game.header = {row.integer(4), row.integer(5), row.integer(6), row.integer(7)};
    game.state = parseLiveState(row.text(8));
    game.reason = row.maybeText(9);
    game.frames = row.integer(10);
    game.eventCount = row.integer(11);
    game.lastFrame = row.integer(12);
    game.lastCodes = row.text(13);
    game.score = row.maybeInteger(14);
    game.startedMs = row.integer(15);
    game.heardMs = row.integer(16);
    game.replayId = row.maybeInteger(17);
    game.checkedFrames = row.maybeInteger(18);
    game.checkedScore = row.maybeInteger(19);
    return game;
}
} // namespace

// No timer runs this: startLive, findLive, liveNow and claimLiveCheck call it before they read,
// with mutex_ held and their transaction open. The second value is the cutoff, kLiveSilenceMs
// before now.
void SqliteHallStore::abandonSilentLocked(long long nowMs) {
    prepared(db_, live_sql::kAbandonSilent)
        .bind(1, std::string(kLiveAbandonedReason))
        .bind(2, nowMs - kLiveSilenceMs)
        .step();
}

std::optional<long long> SqliteHallStore::startLive(const NewLiveGame& game, long long perAddress) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    // Runs before the count, so games gone silent are settled before the address's allowance is
    // checked. The new game's start serves as the current time.
    abandonSilentLocked(game.startedMs);
    SqliteStatement count = prepared(db_, live_sql::kLiveCountOf);
    count.bind(1, game.uploader);
    // With perAddress at 2, an address with one live game may start another; with two it is
    // refused.
    if (count.step() && count.integer(0) >= perAddress) {
        // Committed even though the game is refused, because leaving without it would roll back
        // the abandonments just made.
        transaction.commit();
        return std::nullopt;
    }
    SqliteStatement insert = prepared(db_, live_sql::kInsert);
    insert.bind(1, game.name).bind(2, game.tokenHash).bind(3, game.uploader);
    insert.bind(4, game.header.seed).bind(5, game.header.type).bind(6, game.header.level);
    insert.bind(7, game.header.version).bind(8, game.startedMs);
    if (!insert.step()) throw StoreError("database: the new live game has no id");
    const long long id = insert.integer(0);
    // Runs the insert to its end, since COMMIT fails while a writing statement is unfinished.
    while (insert.step()) {
    }
    transaction.commit();
    return id;
}

std::optional<LiveGame> SqliteHallStore::findLive(long long id, long long nowMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    abandonSilentLocked(nowMs);
    SqliteStatement query = prepared(db_, std::string(live_sql::kSelect) + live_sql::kWhereId);
    query.bind(1, id);
    std::optional<LiveGame> game;
    if (query.step()) game = readLiveGame(query);
    // An unknown id gives nullopt, yet the commit still runs to keep what abandonSilentLocked
    // wrote.
    transaction.commit();
    return game;
}

// Adds a batch only if the stream still ends where the sender believes. Of two batches sent
// against the same tail, the first moves it and the second gets false.
bool SqliteHallStore::appendLive(long long id, const LiveTail& expected, const LiveAppend& batch) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement update = prepared(db_, live_sql::kAppend);
    update.bind(1, batch.frames)
        .bind(2, expected.eventCount + static_cast<long long>(batch.events.size()))
        .bind(3, batch.lastFrame)
        .bind(4, batch.lastCodes);
    if (batch.score)
        update.bind(5, *batch.score);
    else
        update.bindNull(5);
    update.bind(6, batch.heardMs).bind(7, id).bind(8, expected.frames).bind(9, expected.eventCount);
    update.step();
    // Tested before any event is inserted. From here on, an insert that throws rolls back the new
    // tail as well, so the count and the stored events agree.
    if (sqlite3_changes(db_) != 1) return false;
    long long seq = expected.eventCount;
    for (const LiveEvent& event : batch.events) {
        SqliteStatement insert = prepared(db_, live_sql::kInsertEvent);
        insert.bind(1, id).bind(2, seq++).bind(3, event.frame).bind(4, event.code);
        insert.bind(5, event.kind).step();
    }
    transaction.commit();
    return true;
}

// A single UPDATE is atomic by itself, so no transaction is opened. A missing reason or replay id
// is bound as NULL, and false means that no row was changed.
bool SqliteHallStore::closeLive(long long id, LiveState state,
                                const std::optional<std::string>& reason,
                                std::optional<long long> replayId, long long nowMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteStatement update = prepared(db_, live_sql::kClose);
    update.bind(1, std::string(liveStateName(state)));
    if (reason)
        update.bind(2, *reason);
    else
        update.bindNull(2);
    if (replayId)
        update.bind(3, *replayId);
    else
        update.bindNull(3);
    update.bind(4, nowMs).bind(5, id).step();
    return sqlite3_changes(db_) == 1;
}

// LiveChecker asks for adjoining ranges, 0 to fed and then fed to the new frame count, so a change
// to how kEvents treats its bounds could repeat or drop the events on the seam.
std::vector<LiveEvent> SqliteHallStore::liveEvents(long long id, long long fromFrame,
                                                   long long toFrame) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteStatement query = prepared(db_, live_sql::kEvents);
    query.bind(1, id).bind(2, fromFrame).bind(3, toFrame);
    std::vector<LiveEvent> events;
    while (query.step()) events.push_back({query.integer(0), query.integer(1), query.integer(2)});
    return events;
}

std::vector<LiveGame> SqliteHallStore::liveNow(long long nowMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    abandonSilentLocked(nowMs);
    SqliteStatement query = prepared(db_, std::string(live_sql::kSelect) + live_sql::kWhereLive);
    std::vector<LiveGame> games;
    while (query.step()) games.push_back(readLiveGame(query));
    transaction.commit();
    return games;
}

// Hands out one game to check, under a fresh token and a lease that ends leaseMs from now, or
// nullopt when none is to be had.
std::optional<LiveCheckClaim> SqliteHallStore::claimLiveCheck(long long nowMs, long long leaseMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    abandonSilentLocked(nowMs);
    // One connection behind the mutex: nothing else claims meanwhile.
    static const std::string claimSql = live_sql::liveCheckClaimSql("");
    SqliteStatement claim = prepared(db_, claimSql);
    std::optional<LiveCheckClaim> held;
    const std::int64_t token = newLeaseToken();
    claim.bind(1, token).bind(2, nowMs + leaseMs).bind(3, nowMs);
    if (claim.step()) held = LiveCheckClaim{claim.integer(0), token};
    while (claim.step()) {
    }
    // Needed even without a claim, to keep the abandonments made above.
    transaction.commit();
    return held;
}

// Extends the lease and stores the progress in one UPDATE. LiveChecker passes zeros until its
// child has reported any, and ends the check when this returns false.
bool SqliteHallStore::renewLiveCheck(const LiveCheckClaim& claim, long long checkedFrames,
                                     long long checkedScore, long long nowMs, long long leaseMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteStatement renew = prepared(db_, live_sql::kRenewCheck);
    renew.bind(1, nowMs + leaseMs).bind(2, checkedFrames).bind(3, checkedScore);
    renew.bind(4, claim.id).bind(5, claim.token).step();
    return sqlite3_changes(db_) == 1;
}

bool SqliteHallStore::releaseLiveCheck(const LiveCheckClaim& claim) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The token goes in beside the id because LiveChecker releases at the end of every check, even
    // one that has lost its lease.
    prepared(db_, live_sql::kReleaseCheck).bind(1, claim.id).bind(2, claim.token).step();
    return sqlite3_changes(db_) == 1;
}
