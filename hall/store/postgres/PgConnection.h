// SPDX-License-Identifier: MIT
// PgHallStore's link to PostgreSQL over libpq: one connection with its
// statements (every value a bound parameter, binary bytea both ways), its
// results, and a small pool that lends connections to threads one at a time.
//
// PgPool::transaction runs a function in one transaction on a pooled
// connection. A connection the server dropped (a restart, a killed backend)
// or left without an answer for the answer deadline is thrown away, and every
// idle one with it, since they are most likely dead too; the next use
// connects afresh. A transaction whose connection died
// before COMMIT was sent wrote nothing, so it is run once more on a fresh
// connection; one that lost it while committing a change throws StoreError
// (its outcome is unknown: the caller decides, and the store's token and
// hash rules make a repeated call safe). A read-only one is simply repeated.
//
// Used by PgHallStore and PgSchema only.
#pragma once

#include "store/HallStore.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

// The connection broke during a statement: nothing of an uncommitted
// transaction is stored.
class PgConnectionLost : public StoreError {
  public:
    using StoreError::StoreError;
};

// How long a statement may wait for the server's answer: far beyond any of
// the store's statements (lock waits included) on a working server.
inline constexpr std::chrono::milliseconds kPgAnswerDeadline{60'000};

// The values of one statement, in order ($1, $2, ...). Bytes are sent as
// binary, so any byte, NUL included, arrives as it is; they are borrowed,
// not copied, and must outlive the statement.
class PgParams {
  public:
    PgParams& add(long long value);
    PgParams& add(std::string text);
    PgParams& addBytes(std::string_view bytes);
    PgParams& addNull();

  private:
    friend class PgConnection;
    struct Value {
        std::string owned;
        std::string_view borrowed;
        bool isNull = false;
        bool binary = false;
    };
    std::vector<Value> values_;
};

class PgResult {
  public:
    explicit PgResult(pg_result* result);
    bool ok() const; // a command or a query that succeeded
    const char* errorMessage() const;
    int rows() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const; // also the bytes of a binary result
    long long integer(int row, int column) const;
    std::optional<long long> maybeInteger(int row, int column) const;
    std::optional<std::string> maybeText(int row, int column) const;
    long long affectedRows() const;

  private:
    std::shared_ptr<pg_result> result_;
};

class PgConnection {
  public:
    // Connects; throws StoreError with libpq's reason. connect_timeout
    // defaults to 5 s, and TCP keepalives to about a minute, unless the URI
    // sets its own. A statement the server leaves unanswered for
    // answerDeadline throws PgConnectionLost, and the connection is dead.
    explicit PgConnection(const std::string& uri,
                          std::chrono::milliseconds answerDeadline = kPgAnswerDeadline);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement; binaryResult asks for the columns as raw bytes (bytea).
    PgResult exec(const char* sql, const PgParams& params = {}, bool binaryResult = false);
    // Several statements without parameters (the schema steps).
    void execScript(const char* sql);
    // False once the server is gone or a transaction was left open.
    bool usable();

  private:
    PgResult awaitResult();
    void waitForSocket(short events, std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void fail(const char* what);
    pg_conn* conn_ = nullptr;
    std::chrono::milliseconds answerDeadline_;
    bool silent_ = false; // the server let a statement go unanswered
};

enum class PgAccess { Read, Write };

class PgPool {
  public:
    PgPool(std::string uri, std::size_t maxConnections, std::chrono::milliseconds answerDeadline);
    ~PgPool();
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;

    template <typename Work> auto transaction(PgAccess access, Work&& work) {
        for (int attempt = 0;; ++attempt) {
            Lease lease(*this);
            bool committing = false;
            try {
                lease->exec(access == PgAccess::Read
                                ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                                : "BEGIN ISOLATION LEVEL READ COMMITTED");
                auto value = work(*lease);
                committing = true;
                lease->exec("COMMIT");
                return value;
            } catch (const PgConnectionLost& lost) {
                lease.discard();
                if (committing && access == PgAccess::Write)
                    throw StoreError(std::string("the connection to PostgreSQL was lost while "
                                                 "committing; the change may or may not be "
                                                 "stored: ") +
                                     lost.what());
                if (attempt > 0) throw;
            } catch (...) {
                lease.rollback();
                throw;
            }
        }
    }

  private:
    // A connection lent to one thread; back to the pool when the lease ends.
    class Lease {
      public:
        explicit Lease(PgPool& pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PgConnection* operator->() { return connection_.get(); }
        PgConnection& operator*() { return *connection_; }
        void discard();
        void rollback();

      private:
        PgPool& pool_;
        std::unique_ptr<PgConnection> connection_;
    };

    std::unique_ptr<PgConnection> take();
    void giveBack(std::unique_ptr<PgConnection> connection);
    void forget(std::unique_ptr<PgConnection> connection);
    void forgetIdle();

    const std::string uri_;
    const std::size_t maxConnections_;
    const std::chrono::milliseconds answerDeadline_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t open_ = 0; // lent and idle
};

// uri with its password, if any, replaced by "***", for messages and logs.
std::string redactPostgresUri(const std::string& uri);
