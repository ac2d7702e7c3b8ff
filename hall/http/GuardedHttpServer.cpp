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

// One complete request, as the connection loop read it, over its
// (non-blocking) socket: reads yield the request's bytes and then the end of
// the stream, so that no read ever waits for the client; writes go to the
// socket, each within the write deadline. The loop's "100 Continue" stands
// for the library's, which is left out.
class RequestStream : public httplib::Stream {
  public:
    RequestStream(int sock, std::string_view request, bool continueSent,
                  std::chrono::milliseconds writeTimeout)
        : sock_(sock), writeTimeout_(writeTimeout), request_(request), continueSent_(continueSent) {
    }

    bool is_readable() const override { return begin_ < request_.size(); }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == request_.size()) {
            readPastEnd_ = true;
            return 0;
        }
        const size_t n = std::min(size, request_.size() - begin_);
        std::memcpy(ptr, request_.data() + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        static const std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        if (continueSent_ && std::string_view(ptr, size) == kContinue) {
            continueSent_ = false;
            return static_cast<ssize_t>(size);
        }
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

    // Whether the library read the request as the loop framed it: every
    // byte, and nothing past them unless the request has no body (the
    // library reads a bodiless POST to the end of the stream).
    bool readAsFramed(bool declaresBody) const {
        return begin_ == request_.size() && !(readPastEnd_ && declaresBody);
    }

  private:
    int sock_;
    std::chrono::milliseconds writeTimeout_;
    std::string_view request_;
    size_t begin_ = 0;
    bool readPastEnd_ = false;
    bool continueSent_;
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
            ConnectionLoop::Hooks hooks;
            hooks.handle = [this](ConnectionLoop::Connection& connection) {
                return handle(connection);
            };
            hooks.bodyAllowance = bodyAllowance_;
            hooks.waitForEvents = waitForEvents_;
            hooks.failed = [this] {
                loopFailed_ = true;
                stop();
            };
            loop = std::make_unique<ConnectionLoop>(deadlines_, limits_, std::move(hooks));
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
    bool ok = false, clientClosed = false, readAsFramed = false;
    ConnectionState state;
    const bool last = --connection.requestsLeft <= 0;
    {
        RequestStream stream(
            connection.fd, std::string_view(connection.buffered).substr(0, connection.requestBytes),
            connection.continueSent, deadlines_.write);
        tCurrent = &state;
        ok = process_request(stream, last, clientClosed, [](httplib::Request&) {});
        tCurrent = nullptr;
        readAsFramed = stream.readAsFramed(connection.declaresBody);
    }
    connection.buffered.erase(0, connection.requestBytes);
    // Read otherwise than framed, the request's end is unknown to the
    // library, and what follows it cannot be told from the rest of it.
    return ok && !last && !clientClosed && !state.closeAfter && readAsFramed;
}
