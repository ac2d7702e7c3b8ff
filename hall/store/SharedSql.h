// SPDX-License-Identifier: MIT
// SQL text that SQLite and PostgreSQL both run, made once for both stores.
//
// queueTurnsSql: the order in which the workers take the queue, a query of (id, turn) for every
// claimable replay (waiting, or verifying with its lease run out before `now`; and not one a live
// game's check holds under a lease running at `now`, which that check claims itself). A replay's
// turn is the number of its uploader's replays being verified under a live lease plus its place
// among its uploader's claimable ones, oldest first; the claim takes the lowest turn, the oldest
// among equals. A replay without an uploader (stored before uploaders were kept) is an uploader of
// its own.
//
// rankSql: a column expression for a row of `replays` AS r, its place in the ranking (1 for the
// best; the ranking's order: score, fewer frames, earlier upload, lower id), NULL when it is not
// verified or is hidden.
//
// Used by SqliteHallStore and PgHallStore.
#pragma once

#include <string>
#include <vector>

// now: the SQL of the claim's time parameter ("?1", "$3::bigint").
std::string queueTurnsSql(const std::string& now);

std::string rankSql();

// ids as one bound value between open and close: "[1,2]" for SQLite's
// json_each, "{1,2}" for a PostgreSQL array.
std::string idListValue(const std::vector<long long>& ids, char open, char close);
