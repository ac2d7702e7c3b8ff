// SPDX-License-Identifier: MIT
// The limits the hall's HTTP server puts on every connection: how long each
// phase of a request may take, and how many connections one client and all
// clients together may hold open.
//
// Set by HallServer (from qbhall's options) and the tests; read by
// GuardedHttpServer and its ConnectionLoop.
#pragma once

#include <chrono>
#include <cstddef>

struct HttpDeadlines {
    std::chrono::milliseconds header{10'000}; // request line and headers, from their first byte
    std::chrono::milliseconds body{60'000};   // from the end of the headers
    std::chrono::milliseconds idle{5'000};    // until the first byte of a request
    std::chrono::milliseconds write{10'000};  // each write of the answer
    int requestsPerConnection = 100;
};

struct ConnectionLimits {
    int perClient = 16; // open connections of one client (an IPv4 address or IPv6 /64)
    int total = 1024;   // open connections in all
    int handlerThreads = 64;
    std::size_t headBytes = 16 * 1024; // request line and headers together
};
