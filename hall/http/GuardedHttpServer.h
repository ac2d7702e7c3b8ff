// SPDX-License-Identifier: MIT
// cpp-httplib's server with whole-phase deadlines: the request line and
// headers must arrive within a header deadline and the body within a body
// deadline, however slowly a client trickles its bytes (the library's own
// read timeout applies to each read only, so a client sending a byte every
// few seconds could hold a connection thread for ever). Each connection runs
// the library's own request parsing (process_request) over a socket stream
// of ours that enforces the deadlines; everything else is the library's.
//
// A handler that answers before reading the body calls closeAfterResponse():
// the connection then ends after the answer instead of reading the unread
// body as the next request.
//
// Used by HallServer.
#pragma once

#include <httplib.h>

#include <chrono>

struct HttpDeadlines {
    std::chrono::milliseconds header{10'000}; // request line and headers
    std::chrono::milliseconds body{60'000};   // from the end of the headers
    std::chrono::milliseconds idle{5'000};    // between requests of one connection
    std::chrono::milliseconds write{10'000};  // each write of the answer
    int requestsPerConnection = 100;
};

class GuardedHttpServer : public httplib::Server {
  public:
    explicit GuardedHttpServer(HttpDeadlines deadlines) : deadlines_(deadlines) {}

    // From a handler: end this connection once the current answer is written.
    static void closeAfterResponse();

    // From a handler: true once per request, for the first caller (lets two
    // hooks of one request share a check that must run once).
    static bool firstCheckOfRequest();

  private:
    bool process_and_close_socket(socket_t sock) override;

    HttpDeadlines deadlines_;
};
