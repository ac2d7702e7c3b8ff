// SPDX-License-Identifier: MIT
#include "http/GuardedHttpServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// The socket with a read buffer (the library reads headers a byte at a
// time) and a deadline that every read respects.
class DeadlineStream : public httplib::Stream {
  public:
    DeadlineStream(int sock, std::chrono::milliseconds writeTimeout)
        : sock_(sock), writeTimeout_(writeTimeout) {}

    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }

    bool is_readable() const override {
        return begin_ < end_ || waitFor(sock_, POLLIN, remaining());
    }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == end_) {
            if (!waitFor(sock_, POLLIN, remaining())) {
                broken_ = true;
                return -1;
            }
            ssize_t got;
            do got = recv(sock_, buffer_, sizeof buffer_, 0);
            while (got < 0 && errno == EINTR);
            if (got <= 0) {
                broken_ = true;
                return got;
            }
            begin_ = 0;
            end_ = static_cast<size_t>(got);
        }
        const size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent;
        do sent = send(sock_, ptr, size, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent;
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

    bool hasBuffered() const { return begin_ < end_; }

    // A read ran into its deadline, the end of the stream or an error: what
    // follows on this connection can no longer be told apart from the rest
    // of an unread request.
    bool broken() const { return broken_; }

  private:
    std::chrono::milliseconds remaining() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    }

    int sock_;
    std::chrono::milliseconds writeTimeout_;
    Clock::time_point deadline_ = Clock::now();
    char buffer_[4096];
    size_t begin_ = 0, end_ = 0;
    bool broken_ = false;
};
} // namespace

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
    // An answer leaves in two writes (headers, then body). With Nagle's
    // algorithm the second waits for the client to acknowledge the first,
    // and a client delays that acknowledgement by up to 40 ms.
    const int noDelay = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    DeadlineStream stream(sock, deadlines_.write);
    ConnectionState state;
    tCurrent = &state;
    bool ok = false;
    for (int left = deadlines_.requestsPerConnection; left > 0 && is_running(); --left) {
        // Wait for the next request in short steps, so that a stopping
        // server does not wait out every idle connection.
        if (!stream.hasBuffered()) {
            const auto idleEnd = Clock::now() + deadlines_.idle;
            bool readable = false;
            while (!readable && is_running() && Clock::now() < idleEnd)
                readable = waitFor(sock, POLLIN, std::chrono::milliseconds(200));
            if (!readable) break;
        }
        state = ConnectionState{};
        stream.setDeadline(Clock::now() + deadlines_.header);
        bool clientClosed = false;
        ok = process_request(stream, left == 1, clientClosed, [&](httplib::Request&) {
            stream.setDeadline(Clock::now() + deadlines_.body);
        });
        if (!ok || clientClosed || state.closeAfter || stream.broken()) break;
    }
    tCurrent = nullptr;
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}
