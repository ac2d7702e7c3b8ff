// SPDX-License-Identifier: MIT
// The limits the hall's HTTP server puts on every connection: how long each
// phase of a request may take, and how many connections one client and all
// clients together may hold open.
//
// Set by HallServer (from qbhall's options) and the tests; read by
// GuardedHttpServer and its ConnectionLoop.
#pragma once

#include "http/ClientAddress.h"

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
    // Proxies whose X-Forwarded-For names the client (--trusted-proxy): the
    // clients behind one share its connections, which count in the total only.
    TrustedProxies trustedProxies;
    int handlerThreads = 64;
    std::size_t headBytes = 16 * 1024; // request line and headers together
    // A request's body, read before a handler thread gets the request (an
    // upload is at most 2 MiB + 64 KiB), and the bodies of every request
    // read or being handled together.
    std::size_t bodyBytes = (2 << 20) + (64 << 10);
    std::size_t bodyBytesInAll = 128 << 20;
};
