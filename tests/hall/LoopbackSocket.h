// SPDX-License-Identifier: MIT
// Plain sockets to a server on this machine, for the tests that must send
// what no HTTP client sends (half a head, a head without its body) or come
// from another loopback address (127.0.0.2, ...: all of 127/8 is this
// machine). Used by the hall's HTTP tests.
#pragma once

#include <string>

// A connection to 127.0.0.1:port from the loopback address `from`; -1 on failure.
int connectLoopback(int port, const char* from = "127.0.0.1");

// Everything the server sends until it closes the connection; "(still open)"
// is added when it has not closed it within three seconds.
std::string readUntilClosed(int fd);
