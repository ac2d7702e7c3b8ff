// SPDX-License-Identifier: MIT
// cpp-httplib's server with whole-phase deadlines and connection limits.
// Every accepted connection goes to a ConnectionLoop, which reads whole
// requests (head and body) for all connections in one thread under the
// idle, header and body deadlines and the per-client, total and body
// limits: a connection gets one of the handler threads only once its
// request is in (the library's own read timeout applies to each read only,
// so a client sending a byte every few seconds would hold a thread for
// ever). The handler runs the library's own request parsing
// (process_request) over a stream of ours that yields that request and then
// ends, so that no handler ever waits for a client's bytes; a request the
// library reads otherwise than the loop framed it ends its connection.
// Everything else is the library's.
//
// A handler that answers before reading the body calls closeAfterResponse():
// the connection then ends after the answer instead of reading the unread
// body as the next request.
//
// Used by HallServer.
#pragma once

#include "http/ConnectionLoop.h"
#include "http/HttpLimits.h"

#include <httplib.h>

#include <atomic>
#include <functional>

class GuardedHttpServer : public httplib::Server {
  public:
    explicit GuardedHttpServer(HttpDeadlines deadlines, ConnectionLimits limits = {});

    // listen_after_bind(), and false also when the connection loop could not
    // start or failed while serving, which stops the server (the reason is
    // printed to stderr).
    bool serve();

    // Before serving: the most body bytes a request may bring, from its
    // method and path (ConnectionLoop); by default ConnectionLimits::bodyBytes.
    void setBodyAllowance(std::function<std::size_t(const RequestFraming&)> allowance) {
        bodyAllowance_ = std::move(allowance);
    }
    // Before serving, for tests: what the connection loop calls in place of epoll_wait.
    void setEventWait(std::function<int(int, epoll_event*, int, int)> wait) {
        waitForEvents_ = std::move(wait);
    }

    // From a handler: end this connection once the current answer is written.
    static void closeAfterResponse();

    // From a handler: true once per request, for the first caller (lets two
    // hooks of one request share a check that must run once).
    static bool firstCheckOfRequest();

  private:
    // Called on the accepting thread: hands the socket to the loop.
    bool process_and_close_socket(socket_t sock) override;
    // One request on a handler thread; true keeps the connection.
    bool handle(ConnectionLoop::Connection& connection);

    HttpDeadlines deadlines_;
    ConnectionLimits limits_;
    std::function<std::size_t(const RequestFraming&)> bodyAllowance_;
    std::function<int(int, epoll_event*, int, int)> waitForEvents_;
    ConnectionLoop* loop_ = nullptr; // while listening
    std::atomic<bool> loopFailed_{false};
};
