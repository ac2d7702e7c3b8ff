// SPDX-License-Identifier: MIT
// Holds every open connection of the HTTP server and reads request heads in
// one thread (epoll), so that a connection costs a handler thread only once
// its request line and headers have arrived in full: a client that trickles
// its headers, or opens connections and sends nothing, holds a socket and a
// few kilobytes here and no thread. A complete head goes with its socket to
// a pool of handler threads; when the handler keeps the connection for its
// next request, it comes back here to wait for that request's head.
//
// Deadlines: a connection waits for the first byte of a request up to the
// idle deadline (a fresh one too), and its head must be complete within the
// header deadline from that byte; past either it is closed. A head larger
// than the limit is answered 431, and the connection closed.
//
// Limits, checked as a connection is accepted: a client (clientKey) may hold
// perClient connections open, and all clients together total. A connection
// past either is answered 503 with Retry-After and closed at once, never
// queued; before refusing, the oldest idle connection (one that was answered
// and waits for its next request) of that client, or of anyone for the
// total, is closed to make room. Connections in a handler's hands count.
//
// stop() closes every connection: the ones waiting here at once, the ones a
// handler holds once it is done (their reads end at once, their answers are
// still written).
//
// Used by GuardedHttpServer, which feeds it the sockets cpp-httplib accepts
// and handles each request with the library's own parser.
#pragma once

#include "http/HttpLimits.h"
#include "http/RequestHead.h"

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
    // it so far, which begin with one complete request head. The handler
    // leaves in `buffered` what it read past its request (the start of the
    // next one), and counts the request off `requestsLeft`.
    struct Connection {
        int fd = -1;
        std::string buffered;
        int requestsLeft = 0;
    };
    // Runs on a handler thread; true keeps the connection for another request.
    using Handler = std::function<bool(Connection&)>;

    // Throws std::system_error when epoll or its wake-up cannot be created.
    ConnectionLoop(HttpDeadlines deadlines, ConnectionLimits limits, Handler handler);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // From any thread: takes a freshly accepted socket over (and closes it).
    void adopt(int fd);
    // Stops reading, waits for the handlers and closes every connection.
    void stop();

  private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { Waiting, ReadingHead, Handled };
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
    void readHead(Entry& entry);
    void startHead(Entry& entry);
    // Dispatches a complete head or refuses an oversized one; true while
    // the head is incomplete.
    bool headIncomplete(Entry& entry);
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
    Handler handler_;
    int epoll_ = -1;
    int wakeFd_ = -1;

    // Owned by the loop's thread (and by stop() once that thread ended).
    std::unordered_map<int, std::unique_ptr<Entry>> entries_;
    std::unordered_map<std::string, Client> clients_;
    std::list<Entry*> idle_; // every client's, oldest first
    std::set<std::pair<Clock::time_point, Entry*>> timers_;

    // Handed to the loop's thread by the accepting thread and the handlers.
    std::mutex inboxMutex_;
    std::vector<int> accepted_;
    std::vector<std::pair<Entry*, bool>> returned_; // and whether to keep it
    bool stopping_ = false;                         // read by the loop on each wake-up

    bool stopped_ = false; // stop() ran
    std::unique_ptr<httplib::ThreadPool> handlers_;
    std::thread thread_;
};
