// SPDX-License-Identifier: MIT
// Holds every open connection of the HTTP server and reads whole requests in
// one thread (epoll), so that a connection costs a handler thread only once
// its request line, headers and body have arrived in full: a client that
// trickles its headers or its body, or opens connections and sends nothing,
// holds a socket and what it sent here and no thread. A complete request
// goes with its socket to a pool of handler threads; when the handler keeps
// the connection for its next request, it comes back here to wait for it.
//
// A request's length comes from its head (RequestFraming): none without
// Content-Length and Transfer-Encoding, else the declared length or the
// chunked body's end. The body is read here only up to its allowance (the
// hooks' bodyAllowance for the request's method and path, at most
// limits.bodyBytes); a request declaring more goes to its handler with its
// head alone, to be refused unread. A chunked body past the allowance gets
// 413, a head whose length cannot be told 400 (501 for an unknown transfer
// coding), and when the bodies held here and in the handlers' hands would
// pass limits.bodyBytesInAll, the request that would pass it gets 503 with
// Retry-After: each is closed after that answer. A head with Expect:
// 100-continue whose body is read here is sent "100 Continue" at once.
//
// Deadlines: a connection waits for the first byte of a request up to the
// idle deadline (a fresh one too), its head must be complete within the
// header deadline from that byte, and its body within the body deadline
// from the head's end; past the first two it is closed, past the last
// answered 408 and closed. A head larger than the limit is answered 431,
// and the connection closed.
//
// Limits, checked as a connection is accepted: a client (clientKey) may hold
// perClient connections open, and all clients together total; a trusted
// proxy, whose connections carry many clients, only counts in the total. A connection
// past either is answered 503 with Retry-After and closed at once, never
// queued; before refusing, the oldest idle connection (one that was answered
// and waits for its next request) of that client, or of anyone for the
// total, is closed to make room. Connections in a handler's hands count.
// Complete requests wait for a free handler thread in the order they came.
//
// When waiting for events fails, the loop prints why on standard error,
// calls the hooks' failed (the server stops) and ends like stop().
//
// stop() closes every connection: the ones waiting here at once, the ones a
// handler holds once it is done (their answers are still written).
//
// Used by GuardedHttpServer, which feeds it the sockets cpp-httplib accepts
// and handles each request with the library's own parser.
#pragma once

#include "http/HttpLimits.h"
#include "http/RequestFraming.h"
#include "http/RequestHead.h"

#include <sys/epoll.h>

#include <httplib.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class ConnectionLoop {
  public:
    // What a handler gets: the socket (non-blocking) and the bytes read from
    // it so far, whose first requestBytes are one complete request (its head
    // alone when its body is to be refused unread). The handler removes that
    // request from `buffered`, leaving what followed it (the start of the
    // next one), and counts it off `requestsLeft`.
    struct Connection {
        int fd = -1;
        std::string buffered;
        std::size_t requestBytes = 0;
        bool declaresBody = false; // Content-Length over 0, or chunked
        bool continueSent = false; // the loop answered Expect: 100-continue
        int requestsLeft = 0;
    };
    struct Hooks {
        // Runs on a handler thread; true keeps the connection for another request.
        std::function<bool(Connection&)> handle;
        // The most body bytes a request may bring (method and path from its
        // head); none given: limits.bodyBytes for every request.
        std::function<std::size_t(const RequestFraming&)> bodyAllowance;
        // epoll_wait, or what a test puts in its place.
        std::function<int(int, epoll_event*, int, int)> waitForEvents;
        // Called on the loop's thread when waiting for events failed.
        std::function<void()> failed;
    };

    // Throws std::system_error when epoll or its wake-up cannot be created.
    ConnectionLoop(HttpDeadlines deadlines, ConnectionLimits limits, Hooks hooks);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // From any thread: takes a freshly accepted socket over (and closes it).
    void adopt(int fd);
    // Stops reading, waits for the handlers and closes every connection.
    void stop();

  private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { Waiting, ReadingHead, ReadingBody, Handled };
    struct Entry;
    struct Client {
        int open = 0;
        std::list<Entry*> idle; // oldest first
    };

    void run();
    void wake();
    bool takeInbox(); // true once stop() was called
    void admit(int fd);
    bool makeRoom(std::list<Entry*>& idle);
    void readRequest(Entry& entry);
    void startHead(Entry& entry);
    // Each dispatches a complete request or refuses a faulty one (and
    // closes its connection); true while more bytes are needed.
    bool headIncomplete(Entry& entry);
    bool startBody(Entry& entry, std::size_t headEnd);
    bool bodyIncomplete(Entry& entry);
    void refuse(Entry& entry, const std::string& answer);
    void holdBody(Entry& entry);
    void releaseBody(Entry& entry);
    void expire(Entry& entry);
    void resume(Entry& entry);
    void dispatch(Entry& entry);
    void arm(Entry& entry);
    void setDeadline(Entry& entry, Clock::time_point deadline);
    void clearDeadline(Entry& entry);
    void enterIdle(Entry& entry);
    void leaveIdle(Entry& entry);
    void close(Entry& entry);
    int msUntilNextDeadline() const;

    HttpDeadlines deadlines_;
    ConnectionLimits limits_;
    Hooks hooks_;
    int epoll_ = -1;
    int wakeFd_ = -1;

    // Owned by the loop's thread (and by stop() once that thread ended).
    std::unordered_map<int, std::unique_ptr<Entry>> entries_;
    std::unordered_map<std::string, Client> clients_;
    std::list<Entry*> idle_; // every client's, oldest first
    std::set<std::pair<Clock::time_point, Entry*>> timers_;
    std::size_t bodyBytesHeld_ = 0; // of requests with a body, until their handler is done

    // Handed to the loop's thread by the accepting thread and the handlers.
    std::mutex inboxMutex_;
    std::vector<int> accepted_;
    std::vector<std::pair<Entry*, bool>> returned_; // and whether to keep it
    bool stopping_ = false;                         // read by the loop on each wake-up

    bool stopped_ = false; // stop() ran
    std::unique_ptr<httplib::ThreadPool> handlers_;
    std::thread thread_;
};
