/*
 * Chooses the store by the prefix of db: PostgreSQL URIs throw StoreError, any other string goes
 * to SqliteHallStore.
 */
#include "HallStore.h"
#include "SqliteHallStore.h"

bool isPostgresUri(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<HallStore> openHallStore(const std::string& db) {
    if (isPostgresUri(db)) throw StoreError("PostgreSQL is not built in yet");
    return std::make_unique<SqliteHallStore>(db);
}
