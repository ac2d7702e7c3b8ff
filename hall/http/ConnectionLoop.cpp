// SPDX-License-Identifier: MIT
#include "http/ConnectionLoop.h"

#include "http/ClientKey.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

struct ConnectionLoop::Entry {
    Connection connection;
    std::string client;
    Phase phase = Phase::Waiting;
    RequestHeadScanner scanner;
    // The body being read: where it starts, and how its end is found.
    std::size_t headEnd = 0;
    RequestFraming::Kind bodyKind = RequestFraming::Kind::NoBody;
    std::uint64_t bodyLength = 0;
    std::size_t allowance = 0;
    ChunkedBodyScanner chunked;
    std::size_t heldBytes = 0; // counted in bodyBytesHeld_
    Clock::time_point deadline{};
    bool timed = false; // deadline is in timers_
    bool idle = false;  // in idle_ and its client's idle list
    std::list<Entry*>::iterator idleOfAll, idleOfClient;
};

namespace {
std::string finalAnswer(const char* status, const char* headers, const std::string& body) {
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

const std::string& tooManyConnections() {
    static const std::string answer =
        finalAnswer("503 Service Unavailable", "Retry-After: 5\r\n",
                    "too many open connections: try again in a few seconds\n");
    return answer;
}

const std::string& headTooLarge() {
    static const std::string answer = finalAnswer("431 Request Header Fields Too Large", "",
                                                  "the request's headers are too large\n");
    return answer;
}

const std::string& lengthUnknown() {
    static const std::string answer =
        finalAnswer("400 Bad Request", "",
                    "the request's length cannot be told from its Content-Length and "
                    "Transfer-Encoding\n");
    return answer;
}

const std::string& unknownCoding() {
    static const std::string answer =
        finalAnswer("501 Not Implemented", "",
                    "a request body is read as it is or chunked, in no other coding\n");
    return answer;
}

const std::string& chunkedTooLarge() {
    static const std::string answer =
        finalAnswer("413 Content Too Large", "", "the request's body is too large\n");
    return answer;
}

const std::string& chunksBroken() {
    static const std::string answer =
        finalAnswer("400 Bad Request", "", "the request's chunked body is malformed\n");
    return answer;
}

const std::string& tooManyBodies() {
    static const std::string answer =
        finalAnswer("503 Service Unavailable", "Retry-After: 5\r\n",
                    "too many requests are being received: try again in a few seconds\n");
    return answer;
}

const std::string& bodyTooSlow() {
    static const std::string answer =
        finalAnswer("408 Request Timeout", "", "the request's body did not arrive in time\n");
    return answer;
}

// Sends a short last answer and ends the sending side. The answer fits the
// empty send buffer of a connection that was never answered, so it does
// not block (and is dropped when it does not fit). What the client sent and
// nobody read is drained first, as far as it has arrived: closing over
// unread bytes sends a reset, which can destroy the answer before the
// client reads it.
void sendLastAnswer(int fd, std::string_view answer) {
    char sink[4096];
    for (int i = 0; i < 16 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return;
    shutdown(fd, SHUT_WR);
}
} // namespace

ConnectionLoop::ConnectionLoop(HttpDeadlines deadlines, ConnectionLimits limits, Hooks hooks)
    : deadlines_(deadlines), limits_(limits), hooks_(std::move(hooks)) {
    if (!hooks_.waitForEvents) hooks_.waitForEvents = epoll_wait;
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.ptr = nullptr; // every other event carries its Entry
    if (epoll_ < 0 || wakeFd_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &wakeEvent) != 0) {
        const int error = errno;
        if (epoll_ >= 0) ::close(epoll_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        throw std::system_error(error, std::generic_category(), "cannot watch connections");
    }
    handlers_ = std::make_unique<httplib::ThreadPool>(
        static_cast<std::size_t>(std::max(1, limits_.handlerThreads)));
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        handlers_->shutdown(); // its threads must be joined before it goes
        ::close(epoll_);
        ::close(wakeFd_);
        throw;
    }
}

ConnectionLoop::~ConnectionLoop() {
    stop();
    ::close(epoll_);
    ::close(wakeFd_);
}

void ConnectionLoop::adopt(int fd) {
    {
        std::lock_guard<std::mutex> hold(inboxMutex_);
        if (!stopping_) {
            accepted_.push_back(fd);
            fd = -1;
        }
    }
    if (fd >= 0)
        ::close(fd);
    else
        wake();
}

void ConnectionLoop::stop() {
    if (stopped_) return;
    stopped_ = true;
    {
        std::lock_guard<std::mutex> hold(inboxMutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    handlers_->shutdown();
    // Left now: sockets accepted after the loop's last look, and the
    // connections that were in a handler's hands when it ended.
    std::lock_guard<std::mutex> hold(inboxMutex_);
    for (const int fd : accepted_) ::close(fd);
    accepted_.clear();
    returned_.clear();
    for (const auto& [fd, entry] : entries_) ::close(fd);
    entries_.clear();
    clients_.clear();
    idle_.clear();
    timers_.clear();
}

void ConnectionLoop::wake() {
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

void ConnectionLoop::run() {
    std::vector<epoll_event> events(256);
    for (bool stopping = false; !stopping;) {
        const int ready = hooks_.waitForEvents(
            epoll_, events.data(), static_cast<int>(events.size()), msUntilNextDeadline());
        if (ready < 0 && errno != EINTR) {
            // Without events no connection can be served again: the server
            // stops, and its service restarts it.
            std::fprintf(stderr, "qbhall: waiting for connections failed: %s; the server stops\n",
                         std::strerror(errno));
            {
                // From here on the accepting thread closes what it accepts.
                std::lock_guard<std::mutex> hold(inboxMutex_);
                stopping_ = true;
            }
            if (hooks_.failed) hooks_.failed();
            break;
        }
        bool woken = false;
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.ptr == nullptr)
                woken = true;
            else
                readRequest(*static_cast<Entry*>(events[i].data.ptr));
        }
        // Only after the sockets' events: making room for a new connection
        // may close an idle one whose event is among them.
        if (woken) stopping = takeInbox();
        const auto now = Clock::now();
        while (!timers_.empty() && timers_.begin()->first <= now) expire(*timers_.begin()->second);
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = *(it++)->second;
        if (entry.phase == Phase::Handled)
            shutdown(entry.connection.fd, SHUT_RD); // its handler finishes at once
        else
            close(entry);
    }
}

bool ConnectionLoop::takeInbox() {
    std::uint64_t count = 0;
    (void)!read(wakeFd_, &count, sizeof count);
    std::vector<int> accepted;
    std::vector<std::pair<Entry*, bool>> returned;
    bool stopping = false;
    {
        std::lock_guard<std::mutex> hold(inboxMutex_);
        accepted.swap(accepted_);
        returned.swap(returned_);
        stopping = stopping_;
    }
    // Returned connections first: closing them makes room for new ones.
    for (const auto& [entry, keep] : returned) {
        if (keep && !stopping)
            resume(*entry);
        else
            close(*entry);
    }
    for (const int fd : accepted) {
        if (stopping)
            ::close(fd);
        else
            admit(fd);
    }
    return stopping;
}

void ConnectionLoop::admit(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        ::close(fd);
        return;
    }
    const std::string client = clientKey(reinterpret_cast<const sockaddr*>(&peer), length);
    const auto known = clients_.find(client);
    const std::optional<IpAddress> address =
        ipAddressOf(reinterpret_cast<const sockaddr*>(&peer), length);
    const bool proxy = address && limits_.trustedProxies.contains(*address);
    const bool clientFull =
        !proxy && known != clients_.end() && known->second.open >= limits_.perClient;
    if ((clientFull && !makeRoom(known->second.idle)) ||
        (static_cast<int>(entries_.size()) >= limits_.total && !makeRoom(idle_))) {
        sendLastAnswer(fd, tooManyConnections());
        ::close(fd);
        return;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    // An answer leaves in two writes (headers, then body). With Nagle's
    // algorithm the second waits for the client to acknowledge the first,
    // and a client delays that acknowledgement by up to 40 ms.
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);

    auto owned = std::make_unique<Entry>();
    Entry& entry = *owned;
    entry.connection.fd = fd;
    entry.connection.requestsLeft = deadlines_.requestsPerConnection;
    entry.client = client;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    event.data.ptr = &entry;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
        ::close(fd);
        return;
    }
    entries_.emplace(fd, std::move(owned));
    ++clients_[client].open;
    setDeadline(entry, Clock::now() + deadlines_.idle);
}

// Closes the oldest connection of the list; false when there is none.
bool ConnectionLoop::makeRoom(std::list<Entry*>& idle) {
    if (idle.empty()) return false;
    close(*idle.front()); // may destroy the list's owner: not touched again
    return true;
}

void ConnectionLoop::readRequest(Entry& entry) {
    char chunk[16384];
    for (;;) {
        const ssize_t got = recv(entry.connection.fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            if (entry.phase == Phase::Waiting) startHead(entry);
            entry.connection.buffered.append(chunk, static_cast<std::size_t>(got));
            const bool more =
                entry.phase == Phase::ReadingBody ? bodyIncomplete(entry) : headIncomplete(entry);
            if (!more) return;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            arm(entry);
            return;
        } else {
            close(entry); // the client closed, or the connection broke
            return;
        }
    }
}

void ConnectionLoop::startHead(Entry& entry) {
    leaveIdle(entry);
    entry.phase = Phase::ReadingHead;
    setDeadline(entry, Clock::now() + deadlines_.header);
}

bool ConnectionLoop::headIncomplete(Entry& entry) {
    const std::string& bytes = entry.connection.buffered;
    const std::size_t end = entry.scanner.scan(bytes);
    if (end != 0 && end <= limits_.headBytes) return startBody(entry, end);
    if (end != 0 || bytes.size() >= limits_.headBytes) {
        refuse(entry, headTooLarge());
        return false;
    }
    return true;
}

bool ConnectionLoop::startBody(Entry& entry, std::size_t headEnd) {
    Connection& connection = entry.connection;
    const RequestFraming framing =
        requestFraming(std::string_view(connection.buffered).substr(0, headEnd));
    using Kind = RequestFraming::Kind;
    if (framing.kind == Kind::Invalid || framing.kind == Kind::UnknownCoding) {
        refuse(entry, framing.kind == Kind::Invalid ? lengthUnknown() : unknownCoding());
        return false;
    }
    connection.declaresBody = framing.kind != Kind::NoBody;
    connection.continueSent = false;
    connection.requestBytes = headEnd;
    const std::size_t allowance =
        std::min(limits_.bodyBytes,
                 hooks_.bodyAllowance ? hooks_.bodyAllowance(framing) : limits_.bodyBytes);
    // No body, or one its handler refuses from the head: the head is the
    // whole of what the handler gets.
    if (framing.kind == Kind::NoBody || allowance == 0 ||
        (framing.kind == Kind::Length && framing.length > allowance)) {
        dispatch(entry);
        return false;
    }
    entry.phase = Phase::ReadingBody;
    entry.headEnd = headEnd;
    entry.bodyKind = framing.kind;
    entry.bodyLength = framing.length;
    entry.allowance = allowance;
    entry.chunked = ChunkedBodyScanner{};
    setDeadline(entry, Clock::now() + deadlines_.body);
    if (framing.expectContinue) {
        // The client waits for this before it sends the body; the library's
        // own one, written later, is left out (GuardedHttpServer).
        static const std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        connection.continueSent =
            send(connection.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
            static_cast<ssize_t>(kContinue.size());
    }
    return bodyIncomplete(entry);
}

bool ConnectionLoop::bodyIncomplete(Entry& entry) {
    holdBody(entry);
    if (bodyBytesHeld_ > limits_.bodyBytesInAll) {
        refuse(entry, tooManyBodies());
        return false;
    }
    Connection& connection = entry.connection;
    const std::string_view body = std::string_view(connection.buffered).substr(entry.headEnd);
    if (entry.bodyKind == RequestFraming::Kind::Length) {
        if (body.size() < entry.bodyLength) return true;
        connection.requestBytes = entry.headEnd + static_cast<std::size_t>(entry.bodyLength);
        dispatch(entry);
        return false;
    }
    switch (entry.chunked.scan(body)) {
    case ChunkedBodyScanner::State::Complete:
        if (entry.chunked.end() > entry.allowance) break;
        connection.requestBytes = entry.headEnd + entry.chunked.end();
        dispatch(entry);
        return false;
    case ChunkedBodyScanner::State::Invalid:
        refuse(entry, chunksBroken());
        return false;
    case ChunkedBodyScanner::State::Incomplete:
        if (body.size() <= entry.allowance) return true;
        break;
    }
    refuse(entry, chunkedTooLarge());
    return false;
}

void ConnectionLoop::refuse(Entry& entry, const std::string& answer) {
    sendLastAnswer(entry.connection.fd, answer);
    close(entry);
}

void ConnectionLoop::holdBody(Entry& entry) {
    const std::size_t now = entry.connection.buffered.size();
    bodyBytesHeld_ += now - entry.heldBytes;
    entry.heldBytes = now;
}

void ConnectionLoop::releaseBody(Entry& entry) {
    bodyBytesHeld_ -= entry.heldBytes;
    entry.heldBytes = 0;
}

void ConnectionLoop::expire(Entry& entry) {
    if (entry.phase == Phase::ReadingBody)
        refuse(entry, bodyTooSlow());
    else
        close(entry);
}

void ConnectionLoop::resume(Entry& entry) {
    releaseBody(entry);
    entry.scanner.reset();
    if (entry.connection.buffered.empty()) {
        entry.phase = Phase::Waiting;
        setDeadline(entry, Clock::now() + deadlines_.idle);
        enterIdle(entry);
        arm(entry);
        return;
    }
    // The client sent its next request before this one was answered.
    startHead(entry);
    if (headIncomplete(entry)) arm(entry);
}

void ConnectionLoop::dispatch(Entry& entry) {
    clearDeadline(entry);
    entry.phase = Phase::Handled;
    handlers_->enqueue([this, &entry] {
        bool keep = false;
        try {
            keep = hooks_.handle(entry.connection);
        } catch (...) {
            // The library answers a handler's exceptions itself; whatever
            // escapes it leaves the connection in an unknown state.
        }
        {
            std::lock_guard<std::mutex> hold(inboxMutex_);
            returned_.emplace_back(&entry, keep);
        }
        wake();
    });
}

void ConnectionLoop::arm(Entry& entry) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    event.data.ptr = &entry;
    if (epoll_ctl(epoll_, EPOLL_CTL_MOD, entry.connection.fd, &event) != 0) close(entry);
}

void ConnectionLoop::setDeadline(Entry& entry, Clock::time_point deadline) {
    clearDeadline(entry);
    entry.deadline = deadline;
    timers_.emplace(deadline, &entry);
    entry.timed = true;
}

void ConnectionLoop::clearDeadline(Entry& entry) {
    if (!entry.timed) return;
    timers_.erase({entry.deadline, &entry});
    entry.timed = false;
}

void ConnectionLoop::enterIdle(Entry& entry) {
    if (entry.idle) return;
    std::list<Entry*>& ofClient = clients_[entry.client].idle;
    entry.idleOfAll = idle_.insert(idle_.end(), &entry);
    entry.idleOfClient = ofClient.insert(ofClient.end(), &entry);
    entry.idle = true;
}

void ConnectionLoop::leaveIdle(Entry& entry) {
    if (!entry.idle) return;
    idle_.erase(entry.idleOfAll);
    clients_[entry.client].idle.erase(entry.idleOfClient);
    entry.idle = false;
}

void ConnectionLoop::close(Entry& entry) {
    releaseBody(entry);
    clearDeadline(entry);
    leaveIdle(entry);
    const int fd = entry.connection.fd;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    const auto client = clients_.find(entry.client);
    if (client != clients_.end() && --client->second.open <= 0) clients_.erase(client);
    entries_.erase(fd); // entry is gone from here on
}

int ConnectionLoop::msUntilNextDeadline() const {
    if (timers_.empty()) return -1;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first - Clock::now());
    return static_cast<int>(std::clamp<long long>(wait.count(), 0, INT_MAX));
}
