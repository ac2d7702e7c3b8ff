// SPDX-License-Identifier: MIT
#include "store/SharedSql.h"

// Ranks claimable replays so that uploaders share the workers: replays already being verified push
// back the same uploader's waiting ones. With two running and three waiting, the waiting ones get
// turns 3, 4 and 5, while a newcomer's first gets 1.
std::string queueTurnsSql(const std::string& now) {
    // PARTITION BY would put all NULL uploaders in one group, hence a key made from the id.
    const std::string who = "COALESCE(uploader, 'replay ' || id)";
    return "SELECT waiting.id AS id, waiting.place + COALESCE(busy.n, 0) AS turn FROM "
           "(SELECT id, " +
           who + " AS who, row_number() OVER (PARTITION BY " + who +
           " ORDER BY id) AS place FROM replays WHERE (status = 'queued' "
           "OR (status = 'verifying' AND lease_until_ms < " +
           now +
           ")) AND NOT EXISTS (SELECT 1 FROM live_games l WHERE l.replay_id = replays.id "
           "AND l.check_until_ms >= " +
           now +
           ")) waiting "
           "LEFT JOIN (SELECT " +
           who +
           " AS who, count(*) AS n FROM replays "
           "WHERE status = 'verifying' AND lease_until_ms >= " +
           now + " GROUP BY " + who + ") busy ON busy.who = waiting.who";
}

// Counts the visible verified replays that beat r and adds one; the final comparison by id leaves
// no ties.
std::string rankSql() {
    return "CASE WHEN r.status = 'verified' AND r.hidden_ms IS NULL THEN "
           "(SELECT count(*) + 1 FROM replays b WHERE b.status = 'verified' "
           "AND b.hidden_ms IS NULL AND (b.score > r.score OR (b.score = r.score AND "
           "(b.frames < r.frames OR (b.frames = r.frames AND (b.submitted_ms < r.submitted_ms "
           "OR (b.submitted_ms = r.submitted_ms AND b.id < r.id))))))) END";
}

std::string idListValue(const std::vector<long long>& ids, char open, char close) {
    std::string list(1, open);
    // A size above 1 means an id already follows the opening character; an empty vector yields
    // just the two delimiters.
    for (const long long id : ids) list += (list.size() > 1 ? "," : "") + std::to_string(id);
    return list + close;
}
