// SPDX-License-Identifier: MIT
// The live games' SQL, one text for SQLite and PostgreSQL.
//
// A statement marks its parameters by their type: #N an integer, ?N a text.
// sqliteText turns both into SQLite's ?N; postgresText into $N, an integer
// with ::bigint (the stores send every value as text, and PostgreSQL would
// otherwise guess an integer parameter's type from the expression it is in,
// too narrow for a time in milliseconds).
//
// A live game is one row of live_games: its header, its player's token
// digest and address key, its state, how far its stream is complete, and
// the tail the next batch is checked against (its last event's frame and
// the codes in that frame). Its events are rows of live_events in stream
// order (seq from 0); a segment is a range of their frames. A game's check
// (LiveChecker replaying the stream as it arrives) is held through
// check_token and check_until_ms, as a job through its lease columns, and
// reports its progress in check_frames and check_score.
//
// Used by SqliteHallStore and PgHallStore.
#pragma once

#include <string>

// The layout step that adds the live games; idColumn is the database's
// self-numbering key, integer its 64-bit integer type.
std::string liveGamesLayout(const std::string& idColumn, const std::string& integer);
// The layout step that adds the live checks' lease and progress columns.
std::string liveChecksLayout(const std::string& integer);

std::string sqliteText(const std::string& shared);
std::string postgresText(const std::string& shared);

namespace live_sql {
// ?1 the reason, #2 the time before which a live game's silence ends it.
extern const char* const kAbandonSilent;
// ?1 the uploader.
extern const char* const kLiveCountOf;
// ?1 name, ?2 token digest, ?3 uploader, #4-#7 seed, type, level, version, #8 now.
// Returns the id.
extern const char* const kInsert;
// Columns read by readLiveGame's callers, in LiveGame's order.
extern const char* const kSelect;
// kSelect's condition for one game: #1 the id.
extern const char* const kWhereId;
// kSelect's condition and order for the games live now.
extern const char* const kWhereLive;
// #1 frames, #2 event count, #3 last frame, ?4 last codes, #5 score or NULL,
// #6 heard, #7 id, #8 expected frames, #9 expected event count.
extern const char* const kAppend;
// #1 id, #2 seq, #3 frame, #4 code, #5 kind.
extern const char* const kInsertEvent;
// ?1 state, ?2 reason, #3 replay id, #4 now, #5 id.
extern const char* const kClose;
// #1 id, #2 from frame, #3 to frame.
extern const char* const kEvents;
// #1 token, #2 lease end, #3 now. Hands over the oldest live game no check
// holds and returns its id; lock is appended to the choice of the row
// ("FOR UPDATE SKIP LOCKED" on PostgreSQL), and the update checks the row
// again, so two claims at once never both take one game.
std::string liveCheckClaimSql(const std::string& lock);
// #1 lease end, #2 checked frames, #3 checked score, #4 id, #5 token.
extern const char* const kRenewCheck;
// #1 id, #2 token.
extern const char* const kReleaseCheck;
// #1 token, #2 lease end, #3 now, #4 id. Claims that one replay as a
// verification job when it waits (queued, or verifying with its lease run
// out before now), returning its id.
extern const char* const kClaimJobOf;
// A column for a row of replays named `replays`: 1 when it came from a live game, else 0.
extern const char* const kPlayedLiveColumn;
} // namespace live_sql
