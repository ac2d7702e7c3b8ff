// SPDX-License-Identifier: MIT
// SqliteHallStore's two tools on its one connection: a prepared statement
// whose values go in only through the bind calls, and a BEGIN IMMEDIATE
// transaction that rolls back when left without commit(). Both throw
// StoreError with SQLite's reason.
//
// Used by SqliteHallStore's source files only.
#pragma once

#include "store/HallStore.h"

#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// Runs statements without values (the layout steps, pragmas, COMMIT).
void sqliteExec(sqlite3* db, const char* sql);

class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, long long value);
    SqliteStatement& bind(int index, const std::string& text);
    SqliteStatement& bindBlob(int index, const std::string& bytes);
    SqliteStatement& bindNull(int index);

    // True while a row is there to read.
    bool step();

    bool isNull(int column) const;
    long long integer(int column) const;
    std::optional<long long> maybeInteger(int column) const;
    std::string text(int column) const;
    std::optional<std::string> maybeText(int column) const;

  private:
    void check(int result);
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteTransaction {
  public:
    explicit SqliteTransaction(sqlite3* db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

  private:
    sqlite3* db_;
    bool done_ = false;
};
