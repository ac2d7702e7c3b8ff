// SPDX-License-Identifier: MIT
#include "store/LiveSql.h"

#include <cctype>

// Builds the live-game tables and holds the statements that move a game from 'live' to one of its
// end states. Statements that change a game's progress, state or check lease repeat the expected
// state, counts or token in their WHERE, so a caller whose view is out of date changes no row
// instead of overwriting newer data. liveChecksLayout alters the table created here, so it has to
// run second. The shared texts must pass through sqliteText or postgresText before a database can
// take them.
std::string liveGamesLayout(const std::string& idColumn, const std::string& integer) {
    const std::string n = " " + integer + " NOT NULL";
    return "CREATE TABLE live_games (id " + idColumn +
           ", name TEXT NOT NULL, token_hash TEXT NOT NULL, uploader TEXT NOT NULL, seed" + n +
           ", type" + n + ", level" + n + ", version" + n +
           ", state TEXT NOT NULL CHECK (state IN ('live', 'ended', 'abandoned', 'rejected')), "
           "reason TEXT, frames" +
           n + ", event_count" + n + ", last_frame" + n + ", last_codes TEXT NOT NULL, score " +
           integer + ", started_ms" + n + ", heard_ms" + n + ", replay_id " + integer +
           " REFERENCES replays(id));\n"
           "CREATE TABLE live_events (live_id" +
           n + " REFERENCES live_games(id), seq" + n + ", frame" + n + ", code" + n + ", kind" + n +
           ", PRIMARY KEY (live_id, seq));\n"
           "CREATE INDEX live_events_frames ON live_events (live_id, frame, seq);\n"
           "CREATE INDEX live_games_live ON live_games (state, heard_ms);\n"
           "CREATE INDEX live_games_replay ON live_games (replay_id) WHERE replay_id IS NOT "
           "NULL;\n";
}

// The columns are nullable, so existing rows can take them without a default, and a NULL
// check_until_ms marks a game no check has claimed.
std::string liveChecksLayout(const std::string& integer) {
    std::string layout;
    for (const char* column : {"check_token", "check_until_ms", "check_frames", "check_score"})
        layout +=
            std::string("ALTER TABLE live_games ADD COLUMN ") + column + " " + integer + ";\n";
    return layout;
}

namespace {
// Copies the text character by character and rewrites only markers, keeping their numbers: "#8,
// ?1" becomes "$8::bigint, $1" for PostgreSQL and "?8, ?1" for SQLite. Quoted literals are not
// recognised, so a '#' or '?' followed by a digit inside one would be rewritten too.
std::string placeholders(const std::string& shared, const char* integer, const char* text,
                         const char* integerAfter) {
    std::string out;
    for (std::size_t i = 0; i < shared.size(); ++i) {
        const char c = shared[i];
        // A '#' or '?' without a digit after it, or at the very end, is ordinary text. The cast
        // matters because isdigit is undefined for negative char values.
        if ((c != '#' && c != '?') || i + 1 >= shared.size() ||
            !std::isdigit(static_cast<unsigned char>(shared[i + 1]))) {
            out += c;
            continue;
        }
        std::size_t end = i + 1;
        while (end < shared.size() && std::isdigit(static_cast<unsigned char>(shared[end]))) ++end;
        out += (c == '#' ? integer : text) + shared.substr(i + 1, end - i - 1) +
               (c == '#' ? integerAfter : "");
        // Stops on the last digit, since the loop's own ++i then steps past the marker.
        i = end - 1;
    }
    return out;
}
} // namespace

std::string sqliteText(const std::string& shared) {
    return placeholders(shared, "?", "?", "");
}

std::string postgresText(const std::string& shared) {
    return placeholders(shared, "$", "$", "::bigint");
}

namespace live_sql {
// The comparison is strict: a game heard exactly at the cutoff stays live.
const char* const kAbandonSilent = "UPDATE live_games SET state = 'abandoned', reason = ?1 "
                                   "WHERE state = 'live' AND heard_ms < #2";
const char* const kLiveCountOf =
    "SELECT count(*) FROM live_games WHERE state = 'live' AND uploader = ?1";
// #8 appears twice, so started_ms and heard_ms begin equal; score stays NULL until an append
// brings one.
const char* const kInsert =
    "INSERT INTO live_games (name, token_hash, uploader, seed, type, level, version, state, "
    "frames, event_count, last_frame, last_codes, started_ms, heard_ms) VALUES (?1, ?2, ?3, #4, "
    "#5, #6, #7, 'live', 0, 0, 0, '', #8, #8) RETURNING id";
const char* const kSelect =
    "SELECT id, name, token_hash, uploader, seed, type, level, version, state, reason, frames, "
    "event_count, last_frame, last_codes, score, started_ms, heard_ms, replay_id, check_frames, "
    "check_score FROM live_games";
const char* const kWhereId = " WHERE id = #1";
const char* const kWhereLive = " WHERE state = 'live' ORDER BY id";
// Compare and set: the row changes only if frames and event_count still hold what the caller read,
// so of two batches built on the same position just one lands. A NULL #5 keeps the earlier score.
const char* const kAppend =
    "UPDATE live_games SET frames = #1, event_count = #2, last_frame = #3, last_codes = ?4, "
    "score = COALESCE(#5, score), heard_ms = #6 WHERE id = #7 AND state = 'live' AND frames = #8 "
    "AND event_count = #9";
const char* const kInsertEvent =
    "INSERT INTO live_events (live_id, seq, frame, code, kind) VALUES (#1, #2, #3, #4, #5)";
const char* const kClose = "UPDATE live_games SET state = ?1, reason = ?2, replay_id = #3, "
                           "heard_ms = #4 WHERE id = #5 AND state = 'live'";
// The range is half open, so adjoining segments share no event: with 0 to 600 and 600 to 1200,
// frame 600 belongs to the second.
const char* const kEvents = "SELECT frame, code, kind FROM live_events WHERE live_id = #1 AND "
                            "frame >= #2 AND frame < #3 ORDER BY frame, seq";
std::string liveCheckClaimSql(const std::string& lock) {
    // IS NULL needs its own test because NULL < #3 is never true. A lease ending exactly at #3
    // still counts as held, matching the >= in queueTurnsSql.
    const std::string unheld = "state = 'live' AND (check_until_ms IS NULL OR check_until_ms < #3)";
    return "UPDATE live_games SET check_token = #1, check_until_ms = #2 WHERE id = (SELECT id "
           "FROM live_games WHERE " +
           unheld + " ORDER BY id LIMIT 1 " + lock + ") AND " + unheld + " RETURNING id";
}
// A later claim replaces check_token, so a holder that lost its lease updates no row here and
// cannot overwrite the new holder's progress.
const char* const kRenewCheck = "UPDATE live_games SET check_until_ms = #1, check_frames = #2, "
                                "check_score = #3 WHERE id = #4 AND check_token = #5";
const char* const kReleaseCheck = "UPDATE live_games SET check_token = NULL, check_until_ms = "
                                  "NULL WHERE id = #1 AND check_token = #2";
// Each successful claim raises attempts, including one that takes over an expired lease.
const char* const kClaimJobOf =
    "UPDATE replays SET status = 'verifying', lease_token = #1, lease_until_ms = #2, attempts = "
    "attempts + 1 WHERE id = #4 AND (status = 'queued' OR (status = 'verifying' AND "
    "lease_until_ms < #3)) RETURNING id";
const char* const kPlayedLiveColumn = "CASE WHEN EXISTS (SELECT 1 FROM live_games l WHERE "
                                      "l.replay_id = replays.id) THEN 1 ELSE 0 END";
} // namespace live_sql
