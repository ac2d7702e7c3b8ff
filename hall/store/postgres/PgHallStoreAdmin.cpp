// SPDX-License-Identifier: MIT
// PgHallStore's operator side: the frames replayed for the fair-use budget,
// hiding and showing replays; a backup is pg_dump's work.
#include "store/postgres/PgHallStore.h"

#include "store/SharedSql.h"

namespace {
// hiddenFrom reads these columns by position, and the RETURNING list in hideReplay repeats them in
// the same order; change all three together.
constexpr const char* kHiddenColumns =
    "SELECT id, name, score, hidden_reason, hidden_ms FROM replays ";

// The score may be NULL because a replay can be hidden before or without a verified result. Reason
// and time are read as present, since hideReplay sets both in one update.
HiddenReplay hiddenFrom(const PgResult& rows, int row) {
    HiddenReplay hidden;
    hidden.id = rows.integer(row, 0);
    hidden.name = rows.text(row, 1);
    hidden.score = rows.maybeInteger(row, 2);
    hidden.reason = rows.text(row, 3);
    hidden.hiddenMs = rows.integer(row, 4);
    return hidden;
}

} // namespace

// Ids that are unknown or have no verdict yet are left out, and the rows come in no fixed order,
// so callers must match by id and not by position.
std::vector<std::pair<long long, long long>>
PgHallStore::replayedFrames(const std::vector<long long>& ids) {
    std::vector<std::pair<long long, long long>> frames;
    // Answers an empty list without taking a connection from the pool.
    if (ids.empty()) return frames;
    return pool_.transaction(PgAccess::Read, [&](PgConnection& connection) {
        // Verdicts written before the column existed hold their frames in `frames`.
        const PgResult rows =
            connection.exec("SELECT id, COALESCE(replayed_frames, frames, 0) FROM replays "
                            "WHERE id = ANY($1::bigint[]) AND status IN ('verified', 'rejected')",
                            PgParams().add(idListValue(ids, '{', '}')));
        for (int row = 0; row < rows.rows(); ++row)
            frames.emplace_back(rows.integer(row, 0), rows.integer(row, 1));
        return frames;
    });
}

// Matches a replay in any status and leaves that status alone. Hiding it again overwrites the
// earlier time and reason. RETURNING hands back the row as just written, and an unknown id gives
// an empty result.
std::optional<HiddenReplay> PgHallStore::hideReplay(long long id, const std::string& reason,
                                                    long long nowMs) {
    return pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        const PgResult rows = connection.exec(
            "UPDATE replays SET hidden_ms = $1::bigint, hidden_reason = $2 WHERE id = $3::bigint "
            "RETURNING id, name, score, hidden_reason, hidden_ms",
            PgParams().add(nowMs).add(reason).add(id));
        std::optional<HiddenReplay> hidden;
        if (rows.rows() > 0) hidden = hiddenFrom(rows, 0);
        return hidden;
    });
}

// A replay that was not hidden matches as well and is simply returned.
std::optional<ReplayRecord> PgHallStore::showReplay(long long id) {
    const bool known = pool_.transaction(PgAccess::Write, [&](PgConnection& connection) {
        return connection
                   .exec("UPDATE replays SET hidden_ms = NULL, hidden_reason = NULL "
                         "WHERE id = $1::bigint",
                         PgParams().add(id))
                   .affectedRows() == 1;
    });
    if (!known) return std::nullopt;
    // Runs as a second transaction after the update has committed, so the rank is computed with
    // the replay back in the ranking. If it is hidden again in between, the result is empty.
    return findReplay(id, Visibility::Public);
}

std::vector<HiddenReplay> PgHallStore::hiddenReplays() {
    return pool_.transaction(PgAccess::Read, [&](PgConnection& connection) {
        // The joined string is a temporary that lives until the end of this full expression, so
        // its c_str() stays valid throughout exec.
        const PgResult rows =
            connection.exec((std::string(kHiddenColumns) +
                             "WHERE hidden_ms IS NOT NULL ORDER BY hidden_ms DESC, id DESC")
                                .c_str());
        std::vector<HiddenReplay> hidden;
        for (int row = 0; row < rows.rows(); ++row) hidden.push_back(hiddenFrom(rows, row));
        return hidden;
    });
}

// Neither argument is read and no transaction is opened.
BackupCopy PgHallStore::backup(const BackupSettings&, long long) {
    throw StoreUnsupported("a PostgreSQL hall is backed up with pg_dump (see docs/hall.md), "
                           "not through qbhall");
}
