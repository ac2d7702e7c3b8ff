// SPDX-License-Identifier: MIT
#include "store/postgres/PgHallStore.h"

#include "store/LiveSql.h"
#include "store/SharedSql.h"
#include "store/postgres/PgSchema.h"

#include <cstdlib>

namespace {
// Enough for the HTTP threads and the workers of one process at once;
// connections are opened only when that many calls overlap.
constexpr std::size_t kMaxConnections = 8;

// The job a claim in this transaction just took, with its log.
std::optional<VerifyJob> claimedJob(PgConnection& connection, long long id, std::int64_t token) {
    // The optional is filled from the start, so a claim whose log row isn't found still hands back
    // a job with its id and token, and the log as VerifyJob{} leaves it.
    std::optional<VerifyJob> job = VerifyJob{};
    job->id = id;
    // This is the token the claim just wrote to lease_token. finishJob, renewJob and releaseJob
    // compare it, so a worker whose row was claimed again under another token changes nothing.
    job->token = token;
    const PgResult log = connection.exec("SELECT bytes FROM logs WHERE replay_id = $1::bigint",
                                         PgParams().add(id), true);
    if (log.rows() > 0) job->log = log.text(0, 0);
    return job;
}
} // namespace

// One write transaction brings the layout up to pgSchemaVersion(). migratePgSchema takes an
// advisory lock first, so processes starting together migrate in turn and the later ones find no
// steps left to run.
PgHallStore::PgHallStore(const std::string& uri, std::chrono::milliseconds answerDeadline)
    : pool_(uri, kMaxConnections, answerDeadline) {
    try {
        pool_.transaction(PgAccess::Write, [](PgConnection& connection) {
            migratePgSchema(connection, pgSchemaVersion());
            return true;
        });
    } catch (const StoreError& error) {
        // The URI may carry a password, so it is redacted before it becomes part of the message.
        throw StoreError(redactPostgresUri(uri) + ": " + error.what());
    }
}

// The duplicate check comes before the queue limit, so uploading a known log again yields its id
// even while the queue is full.
AddOutcome PgHallStore::addReplay(const NewReplay& replay, long long queueLimit) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) -> AddOutcome {
        const char* earlierSql =
            "SELECT id, CASE WHEN hidden_ms IS NULL THEN 0 ELSE 1 END FROM replays "
            "WHERE content_hash = $1";
        // Column 1 is 1 for a hidden replay and 0 otherwise, so the caller learns both which
        // replay has this log and whether it is hidden.
        const auto duplicateOf = [](const PgResult& row) -> AddOutcome {
            return {AddOutcome::Kind::Duplicate, row.integer(0, 0), row.integer(0, 1) != 0};
        };
        const PgResult earlier = connection.exec(earlierSql, PgParams().add(replay.contentHash));
        if (earlier.rows() > 0) return duplicateOf(earlier);
        const PgResult queued =
            connection.exec("SELECT count(*) FROM replays WHERE status = 'queued'");
        // Only 'queued' rows count, not those being verified. With a limit of 100, 99 waiting
        // replays let this one in and 100 refuse it.
        if (queued.integer(0, 0) >= queueLimit) return {AddOutcome::Kind::QueueFull, 0};

        // Another process may be adding the same log right now: the unique
        // hash makes this insert wait for it and then add nothing.
        const PgResult inserted = connection.exec(
            "INSERT INTO replays (name, content_hash, status, submitted_ms, uploader) "
            "VALUES ($1, $2, 'queued', $3::bigint, NULLIF($4, '')) "
            "ON CONFLICT (content_hash) DO NOTHING RETURNING id",
            PgParams()
                .add(replay.name)
                .add(replay.contentHash)
                .add(replay.submittedMs)
                .add(replay.uploader));
        // No returned id means the hash was already taken when the insert ran. The row was not
        // there at the first lookup, so it is looked up again to give its id.
        if (inserted.rows() == 0) {
            const PgResult other = connection.exec(earlierSql, PgParams().add(replay.contentHash));
            if (other.rows() > 0) return duplicateOf(other);
            // The insert met a conflict but the second lookup found nothing. The answer is still
            // Duplicate, with 0 in place of an id, a value BIGSERIAL does not hand out by itself.
            return {AddOutcome::Kind::Duplicate, 0};
        }
        // The replay has to be inserted before its log, because logs.replay_id references
        // replays(id). Both share one transaction, so other connections never see the replay
        // without its log.
        const long long id = inserted.integer(0, 0);
        connection.exec("INSERT INTO logs (replay_id, bytes) VALUES ($1::bigint, $2::bytea)",
                        PgParams().add(id).addBytes(replay.log));
        return {AddOutcome::Kind::Added, id};
    });
}

// With Public visibility a hidden replay and an unknown id give the same empty answer. EvenHidden
// makes $2 true, which switches the hidden_ms condition off.
std::optional<ReplayRecord> PgHallStore::findReplay(long long id, Visibility visibility) {
    static const std::string sql =
        "SELECT id, name, status, score, frames, reason, submitted_ms, verified_ms, hidden_ms, "
        "hidden_reason, uploader, " +
        rankSql() + " FROM replays r WHERE id = $1::bigint AND ($2::boolean OR hidden_ms IS NULL)";
    return pool_.transaction(PgAccess::Read, [&](PgConnection& connection) {
        const PgResult row = connection.exec(
            sql.c_str(),
            PgParams().add(id).add(visibility == Visibility::EvenHidden ? "true" : "false"));
        // The lambda's return type is deduced, so each return must have the same type. That is why
        // an empty record is returned here rather than std::nullopt; claimJob and others do the
        // same.
        std::optional<ReplayRecord> record;
        if (row.rows() == 0) return record;
        record.emplace();
        // The column numbers follow the order of the SELECT list, with the rank last at 11. A
        // column added in the middle shifts all the later ones.
        record->id = row.integer(0, 0);
        record->name = row.text(0, 1);
        record->status = parseStatus(row.text(0, 2));
        record->score = row.maybeInteger(0, 3);
        record->frames = row.maybeInteger(0, 4);
        record->reason = row.maybeText(0, 5);
        record->submittedMs = row.integer(0, 6);
        record->verifiedMs = row.maybeInteger(0, 7);
        record->hiddenMs = row.maybeInteger(0, 8);
        record->hiddenReason = row.maybeText(0, 9);
        record->uploader = row.maybeText(0, 10);
        record->rank = row.maybeInteger(0, 11);
        return record;
    });
}

// Queued, rejected, hidden and unknown replays all give an empty answer, so a caller can't tell
// them apart here.
std::optional<std::string> PgHallStore::verifiedLog(long long id) {
    return pool_.transaction(PgAccess::Read, [&](PgConnection& connection) {
        const PgResult row = connection.exec(
            "SELECT logs.bytes FROM logs JOIN replays ON replays.id = logs.replay_id "
            "WHERE replays.id = $1::bigint AND replays.status = 'verified' "
            "AND replays.hidden_ms IS NULL",
            PgParams().add(id), true);
        std::optional<std::string> log;
        if (row.rows() > 0) log = row.text(0, 0);
        return log;
    });
}

ScorePage PgHallStore::scores(long long limit, long long offset) {
    return pool_.transaction(PgAccess::Read, [&](PgConnection& connection) {
        ScorePage page;
        // The total covers the whole ranking, not just this page. Its WHERE must stay equal to the
        // one in the ranking query, or the total and the pages would disagree.
        page.total = connection
                         .exec("SELECT count(*) FROM replays WHERE status = 'verified' "
                               "AND hidden_ms IS NULL")
                         .integer(0, 0);
        // Ties on score go to fewer frames, then the earlier submission, then the lower id. The id
        // makes the order complete, so equal games can't swap places between pages. The
        // replays_ranking index has the same order and condition; change them together.
        static const std::string rankingSql =
            std::string("SELECT id, name, score, frames, submitted_ms, ") +
            live_sql::kPlayedLiveColumn +
            " FROM replays WHERE status = 'verified' AND hidden_ms IS NULL ORDER BY score DESC, "
            "frames, submitted_ms, id LIMIT $1::bigint OFFSET $2::bigint";
        const PgResult rows =
            connection.exec(rankingSql.c_str(), PgParams().add(limit).add(offset));
        for (int row = 0; row < rows.rows(); ++row) {
            RankedReplay entry;
            // The rank is the position in the full order: with offset 20 the first row is 21 and
            // the third 23. Games with equal scores therefore still get different ranks.
            entry.rank = offset + row + 1;
            entry.id = rows.integer(row, 0);
            entry.name = rows.text(row, 1);
            entry.score = rows.integer(row, 2);
            entry.frames = rows.integer(row, 3);
            entry.submittedMs = rows.integer(row, 4);
            entry.playedLive = rows.integer(row, 5) != 0;
            page.scores.push_back(std::move(entry));
        }
        return page;
    });
}

// This is the same count that addReplay holds against its queue limit.
long long PgHallStore::queuedCount() {
    return pool_.transaction(PgAccess::Read, [](PgConnection& connection) {
        return connection.exec("SELECT count(*) FROM replays WHERE status = 'queued'")
            .integer(0, 0);
    });
}

std::optional<VerifyJob> PgHallStore::claimJob(long long nowMs, long long leaseMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        // SKIP LOCKED passes over a row another worker is claiming at this
        // moment; the row is checked again once locked, so a job claimed
        // and committed meanwhile is not taken twice.
        std::optional<VerifyJob> job;
        const std::int64_t token = newLeaseToken();
        // A job can be taken when it is queued or when its lease has run out. A claim at 100000
        // with a 30000 lease runs until 130000: another claim at 130000 still leaves it alone, one
        // at 130001 may take it. Each claim raises attempts, including a repeated one. FOR UPDATE
        // names only r, since turns is a computed list with no rows of its own to lock.
        static const std::string claimSql =
            "UPDATE replays SET status = 'verifying', lease_token = $1::bigint, "
            "lease_until_ms = $2::bigint, attempts = attempts + 1 "
            "WHERE id = (SELECT r.id FROM replays r JOIN (" +
            queueTurnsSql("$3::bigint") +
            ") turns ON turns.id = r.id WHERE r.status = 'queued' "
            "OR (r.status = 'verifying' AND r.lease_until_ms < $3::bigint) "
            "ORDER BY turns.turn, r.id LIMIT 1 FOR UPDATE OF r SKIP LOCKED) RETURNING id";
        const PgResult claimed = connection.exec(
            claimSql.c_str(), PgParams().add(token).add(nowMs + leaseMs).add(nowMs));
        // Either nothing is waiting or other workers hold the candidates locked. The caller gets
        // an empty answer at once instead of waiting for them.
        if (claimed.rows() == 0) return job;
        return claimedJob(connection, claimed.integer(0, 0), token);
    });
}

// Unlike claimJob, which picks the next job by turn, this takes the one row the caller names, and
// gives an empty answer if the update changes nothing.
std::optional<VerifyJob> PgHallStore::claimJobOf(long long id, long long nowMs, long long leaseMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        // The update waits for a claim of the same row in another process
        // and then checks the row again, so only one of them takes it.
        std::optional<VerifyJob> job;
        const std::int64_t token = newLeaseToken();
        static const std::string claimSql = postgresText(live_sql::kClaimJobOf);
        if (connection
                .exec(claimSql.c_str(),
                      PgParams().add(token).add(nowMs + leaseMs).add(nowMs).add(id))
                .rows() == 0)
            return job;
        return claimedJob(connection, id, token);
    });
}

bool PgHallStore::finishJob(const VerifyJob& job, const VerifyResult& result, long long nowMs) {
    // The parameters are positional. Both branches add exactly four values, so nowMs is $5
    // whatever the verdict.
    PgParams params;
    if (result.verified)
        params.add("verified").add(result.score).add(result.frames).addNull();
    else
        params.add("rejected").addNull().addNull().add(result.reason);
    // The frames go in a second time as $9. A replay rejected after 1200 frames stores NULL in
    // frames but 1200 in replayed_frames, so the work done is still counted.
    params.add(nowMs).add(job.id).add(job.token).add(result.verifyMs).add(result.frames);
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        // The token decides, not the clock: a verdict that comes after the lease ran out is still
        // stored if nobody has claimed or requeued the job since. Otherwise no row matches, the
        // result is dropped and the caller gets false. The uploader is erased together with the
        // verdict.
        return connection
                   .exec("UPDATE replays SET status = $1, score = $2::bigint, frames = $3::bigint, "
                         "reason = $4, verified_ms = $5::bigint, verify_ms = $8::bigint, "
                         "replayed_frames = $9::bigint, uploader = NULL, lease_token = NULL, "
                         "lease_until_ms = NULL WHERE id = $6::bigint "
                         "AND status = 'verifying' AND lease_token = $7::bigint",
                         params)
                   .affectedRows() == 1;
    });
}

// The new end is counted from nowMs, not added to the old one. A lease that has run out can still
// be renewed while its token is in the row; false tells the worker that the job is no longer its
// own.
bool PgHallStore::renewJob(const VerifyJob& job, long long nowMs, long long leaseMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        return connection
                   .exec("UPDATE replays SET lease_until_ms = $1::bigint WHERE id = $2::bigint "
                         "AND status = 'verifying' AND lease_token = $3::bigint",
                         PgParams().add(nowMs + leaseMs).add(job.id).add(job.token))
                   .affectedRows() == 1;
    });
}

// The job goes back without a verdict and keeps its attempts count. Clearing the token makes a
// second release, or a late finishJob, return false.
bool PgHallStore::releaseJob(const VerifyJob& job) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        return connection
                   .exec("UPDATE replays SET status = 'queued', lease_token = NULL, "
                         "lease_until_ms = NULL WHERE id = $1::bigint "
                         "AND status = 'verifying' AND lease_token = $2::bigint",
                         PgParams().add(job.id).add(job.token))
                   .affectedRows() == 1;
    });
}

// Workers of other processes may be verifying right now: only the jobs
// whose lease ran out have nobody left.
long long PgHallStore::requeueUnfinished(long long nowMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        // claimJob would take these rows anyway; requeueing them also makes them count as queued
        // in queuedCount and stats. With the token cleared, a slow worker that still holds such a
        // job can no longer finish it.
        return connection
            .exec("UPDATE replays SET status = 'queued', lease_token = NULL, "
                  "lease_until_ms = NULL WHERE status = 'verifying' "
                  "AND lease_until_ms < $1::bigint",
                  PgParams().add(nowMs))
            .affectedRows();
    });
}

// The four counts cover all replays, hidden ones included, while the median covers only verdicts
// of the last 3,600,000 ms, which is one hour.
HallStats PgHallStore::stats(long long nowMs) {
    return pool_.transaction(PgAccess::Read, [&](PgConnection& connection) {
        // percentile_cont(0.5) is the middle value, or the mean of the
        // middle two, as SQLite's store computes it.
        const PgResult row = connection.exec(
            "SELECT count(*) FILTER (WHERE status = 'queued'), "
            "count(*) FILTER (WHERE status = 'verifying'), "
            "count(*) FILTER (WHERE status = 'verified'), "
            "count(*) FILTER (WHERE status = 'rejected'), "
            "(SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY verify_ms) FROM replays "
            "WHERE verified_ms >= $1::bigint AND verify_ms IS NOT NULL) FROM replays",
            PgParams().add(nowMs - 3'600'000));
        // Aggregates without GROUP BY give one row even for an empty table, so reading row 0 needs
        // no check.
        HallStats stats;
        stats.queued = row.integer(0, 0);
        stats.verifying = row.integer(0, 1);
        stats.verified = row.integer(0, 2);
        stats.rejected = row.integer(0, 3);
        // The median is NULL when nothing finished in the last hour, and the field then keeps its
        // default. Times of 1000, 2000, 4000 and 6000 ms give 3000, stored as 3.0 seconds.
        if (!row.isNull(0, 4))
            stats.medianVerifySecondsLastHour =
                std::strtod(row.text(0, 4).c_str(), nullptr) / 1000.0;
        return stats;
    });
}
