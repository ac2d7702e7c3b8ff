// SPDX-License-Identifier: MIT
#include "store/postgres/PgConnection.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <poll.h>

namespace {
std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "unknown error" : text;
}
} // namespace

PgParams& PgParams::add(long long value) {
    return add(std::to_string(value));
}

PgParams& PgParams::add(std::string text) {
    values_.push_back({std::move(text), {}, false, false});
    return *this;
}

PgParams& PgParams::addBytes(std::string_view bytes) {
    values_.push_back({{}, bytes, false, true});
    return *this;
}

PgParams& PgParams::addNull() {
    values_.push_back({{}, {}, true, false});
    return *this;
}

PgResult::PgResult(pg_result* result) : result_(result, PQclear) {}

int PgResult::rows() const {
    return PQntuples(result_.get());
}

bool PgResult::isNull(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::string PgResult::text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

long long PgResult::integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

std::optional<long long> PgResult::maybeInteger(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    return integer(row, column);
}

std::optional<std::string> PgResult::maybeText(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    return text(row, column);
}

bool PgResult::ok() const {
    const ExecStatusType status = PQresultStatus(result_.get());
    return result_ && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

const char* PgResult::errorMessage() const {
    return result_ ? PQresultErrorMessage(result_.get()) : nullptr;
}

long long PgResult::affectedRows() const {
    return std::strtoll(PQcmdTuples(result_.get()), nullptr, 10);
}

PgConnection::PgConnection(const std::string& uri, std::chrono::milliseconds answerDeadline)
    : answerDeadline_(answerDeadline) {
    // Keywords before the expanded URI are defaults it may override. Over
    // TCP, keepalives and the user timeout notice a server that vanished
    // (a machine gone, a cable out) within a minute instead of hours. Every
    // transaction of ours is a few quick round trips: a session idle inside
    // one for 5 s belongs to a frozen process (stopped, a paused machine),
    // and the server ends it so that the rows it locked, a claimed job among
    // them, come back within reach of the other workers' claims.
    const char* keys[] = {"connect_timeout",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "options",
                          "dbname",
                          nullptr};
    const char* values[] = {"5",         "20",    "10",
                            "3",         "60000", "-c idle_in_transaction_session_timeout=5000",
                            uri.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_) throw StoreError("cannot connect to PostgreSQL: out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string why = trimmed(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreError("cannot connect to PostgreSQL: " + why);
    }
    // Notices (such as "relation already exists, skipping") are not errors;
    // they would only clutter standard error.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // Without blocking, no send or wait can outlast answerDeadline.
    PQsetnonblocking(conn_, 1);
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

PgResult PgConnection::exec(const char* sql, const PgParams& params, bool binaryResult) {
    const std::size_t count = params.values_.size();
    std::vector<const char*> values(count);
    std::vector<int> lengths(count);
    std::vector<int> formats(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PgParams::Value& value = params.values_[i];
        if (value.isNull) continue;
        const std::string_view bytes = value.binary ? value.borrowed : value.owned;
        values[i] = bytes.data();
        lengths[i] = static_cast<int>(bytes.size());
        formats[i] = value.binary ? 1 : 0;
    }
    if (!PQsendQueryParams(conn_, sql, static_cast<int>(count), nullptr, values.data(),
                           lengths.data(), formats.data(), binaryResult ? 1 : 0))
        fail(nullptr);
    return awaitResult();
}

void PgConnection::execScript(const char* sql) {
    if (!PQsendQuery(conn_, sql)) fail(nullptr);
    awaitResult();
}

bool PgConnection::usable() {
    // Reading what waits on the socket notices a server that hung up.
    return !silent_ && PQstatus(conn_) == CONNECTION_OK &&
           PQtransactionStatus(conn_) == PQTRANS_IDLE && PQconsumeInput(conn_) == 1 &&
           PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::waitForSocket(short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd socket{PQsocket(conn_), events, 0};
        const int ready = left.count() > 0 ? poll(&socket, 1, static_cast<int>(left.count())) : 0;
        if (ready > 0) break;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) fail(nullptr);
        // The server took the statement (or not even that) and went quiet:
        // its answer cannot be told apart from no answer, so the connection
        // is given up like a broken one.
        silent_ = true;
        throw PgConnectionLost("PostgreSQL: no answer within " +
                               std::to_string(answerDeadline_.count() / 1000) + " s");
    }
    if ((events & POLLIN) && !PQconsumeInput(conn_)) fail(nullptr);
}

PgResult PgConnection::awaitResult() {
    const auto deadline = std::chrono::steady_clock::now() + answerDeadline_;
    // A large statement (a log) leaves the socket in pieces, while the
    // server may already be answering.
    for (int flushed; (flushed = PQflush(conn_)) != 0;) {
        if (flushed < 0) fail(nullptr);
        waitForSocket(POLLIN | POLLOUT, deadline);
    }
    std::optional<PgResult> failure, last;
    for (;;) {
        while (PQisBusy(conn_)) waitForSocket(POLLIN, deadline);
        PGresult* next = PQgetResult(conn_);
        if (!next) break;
        PgResult result(next);
        if (!result.ok() && !failure) failure = result;
        last = result;
    }
    if (failure) fail(failure->errorMessage());
    if (!last) fail(nullptr);
    return *last;
}

void PgConnection::fail(const char* what) {
    std::string why = trimmed(what && *what ? what : PQerrorMessage(conn_));
    if (PQstatus(conn_) != CONNECTION_OK) throw PgConnectionLost("PostgreSQL: " + why);
    throw StoreError("PostgreSQL: " + why);
}

PgPool::PgPool(std::string uri, std::size_t maxConnections,
               std::chrono::milliseconds answerDeadline)
    : uri_(std::move(uri)), maxConnections_(maxConnections), answerDeadline_(answerDeadline) {}

PgPool::~PgPool() = default;

std::unique_ptr<PgConnection> PgPool::take() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        while (!idle_.empty()) {
            std::unique_ptr<PgConnection> connection = std::move(idle_.back());
            idle_.pop_back();
            if (connection->usable()) return connection;
            --open_;
        }
        if (open_ < maxConnections_) {
            // Connecting takes a while (or up to connect_timeout when the
            // server is away): other threads go on meanwhile.
            ++open_;
            hold.unlock();
            try {
                return std::make_unique<PgConnection>(uri_, answerDeadline_);
            } catch (...) {
                hold.lock();
                --open_;
                freed_.notify_one();
                throw;
            }
        }
        freed_.wait(hold);
    }
}

void PgPool::giveBack(std::unique_ptr<PgConnection> connection) {
    if (!connection->usable()) return forget(std::move(connection));
    std::lock_guard<std::mutex> hold(mutex_);
    idle_.push_back(std::move(connection));
    freed_.notify_one();
}

void PgPool::forget(std::unique_ptr<PgConnection> connection) {
    connection.reset();
    std::lock_guard<std::mutex> hold(mutex_);
    --open_;
    freed_.notify_one();
}

void PgPool::forgetIdle() {
    std::vector<std::unique_ptr<PgConnection>> stale;
    std::lock_guard<std::mutex> hold(mutex_);
    stale.swap(idle_);
    open_ -= stale.size();
    freed_.notify_all();
}

PgPool::Lease::Lease(PgPool& pool) : pool_(pool), connection_(pool.take()) {}

PgPool::Lease::~Lease() {
    if (connection_) pool_.giveBack(std::move(connection_));
}

void PgPool::Lease::discard() {
    pool_.forget(std::move(connection_));
    pool_.forgetIdle();
}

void PgPool::Lease::rollback() {
    if (!connection_) return;
    try {
        connection_->exec("ROLLBACK");
    } catch (const StoreError&) {
        pool_.forget(std::move(connection_));
    }
}

std::string redactPostgresUri(const std::string& uri) {
    std::string text = uri;
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t end = text.find_first_of("/?", start);
        const std::size_t at = text.rfind('@', end == std::string::npos ? text.size() - 1 : end);
        if (at != std::string::npos && at >= start) {
            const std::size_t colon = text.find(':', start);
            if (colon != std::string::npos && colon < at)
                text.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // A password may also come as a query parameter.
    for (std::size_t key = text.find("password="); key != std::string::npos;
         key = text.find("password=", key + 1)) {
        const std::size_t value = key + 9;
        const std::size_t end = text.find('&', value);
        text.replace(value, (end == std::string::npos ? text.size() : end) - value, "***");
    }
    return text;
}
