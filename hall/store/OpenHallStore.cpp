// SPDX-License-Identifier: MIT
#include "store/HallStore.h"
#include "store/postgres/PgHallStore.h"
#include "store/sqlite/SqliteHallStore.h"

// Chooses the store by prefix alone: rfind at position 0 matches only the start, and the
// comparison is case-sensitive.
bool isPostgresUri(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<HallStore> openHallStore(const std::string& db) {
    if (isPostgresUri(db)) return std::make_unique<PgHallStore>(db);
    return std::make_unique<SqliteHallStore>(db);
}
