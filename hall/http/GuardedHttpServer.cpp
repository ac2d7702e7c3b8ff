// SPDX-License-Identifier: MIT
#include "http/GuardedHttpServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {
using Clock = std::chrono::steady_clock;

struct ConnectionState {
    bool closeAfter = false;
    bool checked = false;
};
thread_local ConnectionState* tCurrent = nullptr;

// Waits up to timeout for events on fd; false on timeout or error.
bool waitFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ms = static_cast<int>(std::max<long long>(0, timeout.count()));
        const auto start = Clock::now();
        const int ready = poll(&entry, 1, ms);
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
        timeout -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
}

void addressOf(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// The (non-blocking) socket behind the bytes the connection loop already
// read, with a read buffer (the library reads headers a byte at a time) and
// a deadline that every read respects.
class DeadlineStream : public httplib::Stream {
  public:
    DeadlineStream(int sock, std::string buffered, std::chrono::milliseconds writeTimeout)
        : sock_(sock), writeTimeout_(writeTimeout), buffer_(std::move(buffered)) {}

    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }

    bool is_readable() const override {
        return begin_ < buffer_.size() || waitFor(sock_, POLLIN, remaining());
    }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == buffer_.size()) {
            const ssize_t got = refill();
            if (got <= 0) return got;
        }
        const size_t n = std::min(size, buffer_.size() - begin_);
        std::memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            const ssize_t sent = send(sock_, ptr, size, MSG_NOSIGNAL);
            if (sent >= 0) return sent;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !is_writable()) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, length, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, length, ip, port);
    }
    socket_t socket() const override { return sock_; }

    // What was read and not consumed: the start of the next request.
    std::string unread() const { return buffer_.substr(begin_); }

    // A read ran into its deadline, the end of the stream or an error: what
    // follows on this connection can no longer be told apart from the rest
    // of an unread request.
    bool broken() const { return broken_; }

  private:
    std::chrono::milliseconds remaining() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    }

    // Reads what the socket holds into the emptied buffer, waiting until the
    // deadline: the bytes read, 0 at the end of the stream, or -1.
    ssize_t refill() {
        buffer_.resize(4096);
        begin_ = 0;
        for (;;) {
            ssize_t got = -1;
            if (waitFor(sock_, POLLIN, remaining())) {
                got = recv(sock_, buffer_.data(), buffer_.size(), 0);
                if (got > 0) {
                    buffer_.resize(static_cast<size_t>(got));
                    return got;
                }
                // Readiness without bytes: wait again.
                if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
            }
            buffer_.clear();
            broken_ = true;
            return got;
        }
    }

    int sock_;
    std::chrono::milliseconds writeTimeout_;
    Clock::time_point deadline_ = Clock::now();
    std::string buffer_;
    size_t begin_ = 0;
    bool broken_ = false;
};

// The library accepts connections on its listening thread and hands each to
// its task queue as a job that calls process_and_close_socket. This queue
// runs that job at once, on the accepting thread, where it only passes the
// socket on to the loop; the queue lives from the start of listening to its
// end, and so does the loop.
class LoopQueue : public httplib::TaskQueue {
  public:
    explicit LoopQueue(std::unique_ptr<ConnectionLoop> loop) : loop_(std::move(loop)) {}
    void enqueue(std::function<void()> job) override { job(); }
    void shutdown() override {
        if (loop_) loop_->stop();
    }

  private:
    std::unique_ptr<ConnectionLoop> loop_;
};
} // namespace

GuardedHttpServer::GuardedHttpServer(HttpDeadlines deadlines, ConnectionLimits limits)
    : deadlines_(deadlines), limits_(limits) {
    new_task_queue = [this]() -> httplib::TaskQueue* {
        std::unique_ptr<ConnectionLoop> loop;
        try {
            loop = std::make_unique<ConnectionLoop>(
                deadlines_, limits_,
                [this](ConnectionLoop::Connection& connection) { return handle(connection); });
        } catch (const std::system_error& error) {
            std::fprintf(stderr, "qbhall: %s\n", error.what());
            loopFailed_ = true;
            stop();
        }
        loop_ = loop.get();
        return new LoopQueue(std::move(loop));
    };
}

bool GuardedHttpServer::serve() {
    const bool listened = listen_after_bind();
    return listened && !loopFailed_;
}

void GuardedHttpServer::closeAfterResponse() {
    if (tCurrent) tCurrent->closeAfter = true;
}

bool GuardedHttpServer::firstCheckOfRequest() {
    if (!tCurrent) return true;
    const bool first = !tCurrent->checked;
    tCurrent->checked = true;
    return first;
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    if (loop_)
        loop_->adopt(sock);
    else
        close(sock);
    return true;
}

bool GuardedHttpServer::handle(ConnectionLoop::Connection& connection) {
    DeadlineStream stream(connection.fd, std::move(connection.buffered), deadlines_.write);
    ConnectionState state;
    tCurrent = &state;
    const bool last = --connection.requestsLeft <= 0;
    // The loop read the whole head already; this deadline only matters
    // should the library's idea of its end ever differ from the loop's.
    stream.setDeadline(Clock::now() + deadlines_.header);
    bool clientClosed = false;
    const bool ok = process_request(stream, last, clientClosed, [&](httplib::Request&) {
        stream.setDeadline(Clock::now() + deadlines_.body);
    });
    tCurrent = nullptr;
    connection.buffered = stream.unread();
    return ok && !last && !clientClosed && !state.closeAfter && !stream.broken();
}
