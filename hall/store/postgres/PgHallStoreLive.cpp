// SPDX-License-Identifier: MIT
// PgHallStore's live games (the SQL is LiveSql's, shared with SQLite). An
// append is one transaction whose update holds the game's row, so two
// processes taking batches of one game write one after the other, and the
// second finds the tail moved. A check is claimed by one update whose choice
// of the game skips the rows other claims hold locked at that moment and
// whose condition is checked again on the row it locks, so checkers in
// different processes never both hold one game.
#include "store/LiveSql.h"
#include "store/postgres/PgHallStore.h"

namespace {
// The shared SQL goes through postgresText on each call. The converted string is a temporary that
// lives until exec returns, so its c_str() stays valid for the call.
PgResult run(PgConnection& connection, const std::string& shared, const PgParams& params = {}) {
    return connection.exec(postgresText(shared).c_str(), params);
}

// The column numbers must match the order of live_sql::kSelect. findLive and liveNow both read
// their rows through here, so a change to that list has to be made here too.
LiveGame readLiveGame(const PgResult& rows, int row) {
    LiveGame game;
    game.id = rows.integer(row, 0);
    game.name = rows.text(row, 1);
    game.tokenHash = rows.text(row, 2);
    game.uploader = rows.text(row, 3);
    // The braces fill the header's members in their declared order, so that order and columns 4 to
    // 7 must stay matched.
    game.header = {rows.integer(row, 4), rows.integer(row, 5), rows.integer(row, 6),
                   rows.integer(row, 7)};
    game.state = parseLiveState(rows.text(row, 8));
    game.reason = rows.maybeText(row, 9);
    game.frames = rows.integer(row, 10);
    game.eventCount = rows.integer(row, 11);
    game.lastFrame = rows.integer(row, 12);
    game.lastCodes = rows.text(row, 13);
    game.score = rows.maybeInteger(row, 14);
    game.startedMs = rows.integer(row, 15);
    game.heardMs = rows.integer(row, 16);
    game.replayId = rows.maybeInteger(row, 17);
    game.checkedFrames = rows.maybeInteger(row, 18);
    game.checkedScore = rows.maybeInteger(row, 19);
    return game;
}

// The cutoff is kLiveSilenceMs before nowMs. There is no timer here: startLive, findLive, liveNow
// and claimLiveCheck each run this first, which is why even the two lookups among them open a
// write transaction.
void abandonSilent(PgConnection& connection, long long nowMs) {
    run(connection, live_sql::kAbandonSilent,
        PgParams().add(std::string(kLiveAbandonedReason)).add(nowMs - kLiveSilenceMs));
}

// A missing value still has to take its place as NULL, or every later parameter would move up by
// one. Returning params lets the caller go on chaining.
PgParams& addMaybe(PgParams& params, const std::optional<long long>& value) {
    return value ? params.add(*value) : params.addNull();
}
} // namespace

std::optional<long long> PgHallStore::startLive(const NewLiveGame& game, long long perAddress) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        // Silent games are dealt with before the count, so that a player's lost game need not use
        // up the address's allowance.
        abandonSilent(connection, game.startedMs);
        // Two starts of one address in two processes at once could both
        // count one game short; the lock on the address makes them count in turn.
        connection.exec("SELECT pg_advisory_xact_lock(hashtext($1))",
                        PgParams().add(game.uploader));
        std::optional<long long> id;
        // The advisory lock lasts until the transaction ends, so the next start from this address
        // counts only after this one has committed or failed. With perAddress at 2, a second game
        // may start and a third is refused. Two addresses with the same hash merely wait for each
        // other.
        if (run(connection, live_sql::kLiveCountOf, PgParams().add(game.uploader)).integer(0, 0) >=
            perAddress)
            return id;
        id = run(connection, live_sql::kInsert,
                 PgParams()
                     .add(game.name)
                     .add(game.tokenHash)
                     .add(game.uploader)
                     .add(game.header.seed)
                     .add(game.header.type)
                     .add(game.header.level)
                     .add(game.header.version)
                     .add(game.startedMs))
                 .integer(0, 0);
        return id;
    });
}

// The sweep comes before the select in the same transaction, so the state returned already
// reflects it.
std::optional<LiveGame> PgHallStore::findLive(long long id, long long nowMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        abandonSilent(connection, nowMs);
        const PgResult rows = run(connection, std::string(live_sql::kSelect) + live_sql::kWhereId,
                                  PgParams().add(id));
        std::optional<LiveGame> game;
        if (rows.rows() > 0) game = readLiveGame(rows, 0);
        return game;
    });
}

// The caller passes the tail it believes is stored. The batch is written only if the update
// accepts that tail, so a batch sent twice or built on an old state adds nothing.
bool PgHallStore::appendLive(long long id, const LiveTail& expected, const LiveAppend& batch) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        PgParams params;
        // The new event count is worked out from the expected one: 40 stored events and a batch of
        // 3 give 43. The frames are not added up this way; batch.frames is passed as it is.
        params.add(batch.frames)
            .add(expected.eventCount + static_cast<long long>(batch.events.size()))
            .add(batch.lastFrame)
            .add(batch.lastCodes);
        // The score may be NULL. The last three values are the game's id and the expected frames
        // and event count.
        addMaybe(params, batch.score)
            .add(batch.heardMs)
            .add(id)
            .add(expected.frames)
            .add(expected.eventCount);
        // The update has to come before the events: it locks the game's row and settles whether
        // the batch fits. On false no event has been inserted.
        if (run(connection, live_sql::kAppend, params).affectedRows() != 1) return false;
        // Numbering goes on from the old count: after 40 events, a batch of 3 gets 40, 41 and 42,
        // and the next batch starts at 43.
        long long seq = expected.eventCount;
        for (const LiveEvent& event : batch.events)
            run(connection, live_sql::kInsertEvent,
                PgParams().add(id).add(seq++).add(event.frame).add(event.code).add(event.kind));
        return true;
    });
}

bool PgHallStore::closeLive(long long id, LiveState state, const std::optional<std::string>& reason,
                            std::optional<long long> replayId, long long nowMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        PgParams params;
        params.add(std::string(liveStateName(state)));
        // A missing reason is stored as NULL, which keeps it distinct from an empty text.
        if (reason)
            params.add(*reason);
        else
            params.addNull();
        addMaybe(params, replayId).add(nowMs).add(id);
        // False means that the statement changed no row, so this call did not close the game.
        return run(connection, live_sql::kClose, params).affectedRows() == 1;
    });
}

std::vector<LiveEvent> PgHallStore::liveEvents(long long id, long long fromFrame,
                                               long long toFrame) {
    // This only reads and runs no sweep, so a read transaction is enough.
    return pool_.transaction(PgAccess::Read, [&](PgConnection& connection) {
        const PgResult rows =
            run(connection, live_sql::kEvents, PgParams().add(id).add(fromFrame).add(toFrame));
        std::vector<LiveEvent> events;
        for (int row = 0; row < rows.rows(); ++row)
            events.push_back({rows.integer(row, 0), rows.integer(row, 1), rows.integer(row, 2)});
        return events;
    });
}

// As in findLive, silent games are swept before the list is read.
std::vector<LiveGame> PgHallStore::liveNow(long long nowMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        abandonSilent(connection, nowMs);
        const PgResult rows =
            run(connection, std::string(live_sql::kSelect) + live_sql::kWhereLive);
        std::vector<LiveGame> games;
        for (int row = 0; row < rows.rows(); ++row) games.push_back(readLiveGame(rows, row));
        return games;
    });
}

std::optional<LiveCheckClaim> PgHallStore::claimLiveCheck(long long nowMs, long long leaseMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        abandonSilent(connection, nowMs);
        // The locking clause is handed in because SQLite, which shares this SQL, has no FOR
        // UPDATE.
        static const std::string claimSql = live_sql::liveCheckClaimSql("FOR UPDATE SKIP LOCKED");
        const std::int64_t token = newLeaseToken();
        const PgResult claimed =
            run(connection, claimSql, PgParams().add(token).add(nowMs + leaseMs).add(nowMs));
        std::optional<LiveCheckClaim> held;
        // An empty answer means that no game was free to check at this moment. Otherwise the claim
        // carries the token, which renewLiveCheck and releaseLiveCheck send back with the id.
        if (claimed.rows() > 0) held = LiveCheckClaim{claimed.integer(0, 0), token};
        return held;
    });
}

// Progress and the new lease end are written by one update, so neither is stored without the
// other. The end is counted from nowMs. On false nothing was recorded, and the checker should not
// count on still holding the game.
bool PgHallStore::renewLiveCheck(const LiveCheckClaim& claim, long long checkedFrames,
                                 long long checkedScore, long long nowMs, long long leaseMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        return run(connection, live_sql::kRenewCheck,
                   PgParams()
                       .add(nowMs + leaseMs)
                       .add(checkedFrames)
                       .add(checkedScore)
                       .add(claim.id)
                       .add(claim.token))
                   .affectedRows() == 1;
    });
}

// The token goes along with the id, so that a claim is given back by its holder. False means no
// row was changed.
bool PgHallStore::releaseLiveCheck(const LiveCheckClaim& claim) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        return run(connection, live_sql::kReleaseCheck, PgParams().add(claim.id).add(claim.token))
                   .affectedRows() == 1;
    });
}
