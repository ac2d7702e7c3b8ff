// SPDX-License-Identifier: MIT
#include "store/sqlite/SqliteStatement.h"

#include <sqlite3.h>

// Wraps SQLite's C calls so that each failure becomes a StoreError, apart from a failed rollback,
// which is ignored. A statement is prepared, bound, stepped and read in that order, and finalised
// on leaving its scope. A transaction left without commit() rolls back.
void sqliteExec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw StoreError("database: " + why);
    }
}

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        throw StoreError(std::string("database: ") + sqlite3_errmsg(db));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, long long value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be passed.
SqliteStatement& SqliteStatement::bind(int index, const std::string& text) {
    check(
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, const std::string& bytes) {
    check(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

// A write runs completely in one call and returns false. Stop at the first false: stepping again
// would run the statement anew.
bool SqliteStatement::step() {
    const int result = sqlite3_step(stmt_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    throw StoreError(std::string("database: ") + sqlite3_errmsg(db_));
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// NULL reads as 0; use maybeInteger where the difference matters.
long long SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::optional<long long> SqliteStatement::maybeInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

std::string SqliteStatement::text(int column) const {
    // An empty value yields a null pointer, hence the test below.
    const void* bytes = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), size) : std::string();
}

std::optional<std::string> SqliteStatement::maybeText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

void SqliteStatement::check(int result) {
    if (result != SQLITE_OK) throw StoreError(std::string("database: ") + sqlite3_errmsg(db_));
}

SqliteTransaction::SqliteTransaction(sqlite3* db) : db_(db) {
    sqliteExec(db_, "BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // A destructor must not throw, so a failed rollback is ignored.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    sqliteExec(db_, "COMMIT");
    // Set only after COMMIT succeeded, so a failed one is still rolled back.
    done_ = true;
}
