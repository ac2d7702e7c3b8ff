// SPDX-License-Identifier: MIT
// cpp-httplib's server with whole-phase deadlines and connection limits.
// Every accepted connection goes to a ConnectionLoop, which reads request
// heads for all connections in one thread under the idle and header
// deadlines and the per-client and total limits: a connection gets one of
// the handler threads only once its request line and headers are in. The
// handler runs the library's own request parsing (process_request) over a
// socket stream of ours that first yields the bytes the loop read and then
// reads the body under the body deadline, however slowly the client
// trickles it (the library's own read timeout applies to each read only, so
// a client sending a byte every few seconds could hold a thread for ever).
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

class GuardedHttpServer : public httplib::Server {
  public:
    explicit GuardedHttpServer(HttpDeadlines deadlines, ConnectionLimits limits = {});

    // listen_after_bind(), and false also when the connection loop could not
    // start (the reason is printed to stderr).
    bool serve();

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
    ConnectionLoop* loop_ = nullptr; // while listening
    bool loopFailed_ = false;
};
