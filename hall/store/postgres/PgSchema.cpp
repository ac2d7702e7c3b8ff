// SPDX-License-Identifier: MIT
#include "store/postgres/PgSchema.h"

#include "store/LiveSql.h"
#include "store/postgres/PgConnection.h"

#include <iterator>
#include <string>

namespace {
const std::string kSteps[] = {
    // 1: the first layout. The logs live in a table of their own so that
    // ranking queries never page through them.
    R"sql(
CREATE TABLE replays (
    id BIGSERIAL PRIMARY KEY,
    name TEXT NOT NULL,
    content_hash TEXT NOT NULL UNIQUE,
    status TEXT NOT NULL CHECK (status IN ('queued', 'verifying', 'verified', 'rejected')),
    score BIGINT,
    frames BIGINT,
    reason TEXT,
    submitted_ms BIGINT NOT NULL,
    verified_ms BIGINT,
    lease_token BIGINT,
    lease_until_ms BIGINT,
    attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE logs (
    replay_id BIGINT PRIMARY KEY REFERENCES replays(id),
    bytes BYTEA NOT NULL
);
CREATE INDEX replays_ranking ON replays (score DESC, frames, submitted_ms, id)
    WHERE status = 'verified';
CREATE INDEX replays_queue ON replays (status, id);
)sql",
    // 2: how long each verification ran, for the statistics.
    R"sql(
ALTER TABLE replays ADD COLUMN verify_ms BIGINT;
CREATE INDEX replays_finished ON replays (verified_ms) WHERE verified_ms IS NOT NULL;
)sql",
    // 3: moderation (when and why a replay was hidden), and fair use (the
    // uploader's address key until the verdict, the frames a verification
    // replayed whatever its verdict). The ranking's index leaves hidden
    // games out, as the ranking does.
    R"sql(
ALTER TABLE replays ADD COLUMN hidden_ms BIGINT;
ALTER TABLE replays ADD COLUMN hidden_reason TEXT;
ALTER TABLE replays ADD COLUMN uploader TEXT;
ALTER TABLE replays ADD COLUMN replayed_frames BIGINT;
DROP INDEX replays_ranking;
CREATE INDEX replays_ranking ON replays (score DESC, frames, submitted_ms, id)
    WHERE status = 'verified' AND hidden_ms IS NULL;
CREATE INDEX replays_hidden ON replays (hidden_ms) WHERE hidden_ms IS NOT NULL;
)sql",
    // 4: live games and their streamed events.
    liveGamesLayout("BIGSERIAL PRIMARY KEY", "BIGINT"),
    // 5: the live games' checks: who replays a stream under a lease, and how
    // far it has come.
    liveChecksLayout("BIGINT"),
};

// "qbhall" and the layout's lock number: any fixed value no other program
// on the same database is likely to take.
constexpr long long kMigrationLock = 0x716268616c6c0001;
} // namespace

long long pgSchemaVersion() {
    return static_cast<long long>(std::size(kSteps));
}

void migratePgSchema(PgConnection& connection, long long target) {
    // Concurrent CREATE TABLE IF NOT EXISTS can still fail on the catalog's
    // unique index, so even schema_version is made under the lock.
    connection.exec("SELECT pg_advisory_xact_lock($1::bigint)", PgParams().add(kMigrationLock));
    connection.execScript("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    const PgResult version = connection.exec("SELECT version FROM schema_version");
    const long long found = version.rows() > 0 ? version.integer(0, 0) : 0;
    if (found > pgSchemaVersion())
        throw StoreError("written by a newer qbhall (layout " + std::to_string(found) + ")");
    for (long long step = found; step < target; ++step) connection.execScript(kSteps[step].c_str());
    if (found >= target) return;
    if (version.rows() > 0)
        connection.exec("UPDATE schema_version SET version = $1::bigint", PgParams().add(target));
    else
        connection.exec("INSERT INTO schema_version (version) VALUES ($1::bigint)",
                        PgParams().add(target));
}
