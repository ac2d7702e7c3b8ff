// SPDX-License-Identifier: MIT
// qbhall's command line:
//   qbhall [--listen ADDR:PORT] [--db PATH|URI] [--data DIR] [--workers N]
//          [--no-workers | --worker-only] [--lease-seconds S]
//          [--uploads-per-minute N] [--queue-limit N]
//          [--connections-per-address N] [--max-connections N]
//   qbhall --help | --version
// with the defaults 127.0.0.1:8080, ./hall.db, the built game's data folder,
// one worker per core (0: none), a 30 s lease, 30, 1,000, 16 and 1,024. The
// last two limit the open HTTP connections of one client (an IPv4 address or
// an IPv6 /64) and of all clients together. Port 0 takes a free port. --db
// takes the path of a SQLite file or a postgresql:// (or postgres://)
// connection URI. --no-workers serves HTTP only (the same as --workers 0);
// --worker-only serves no HTTP at all and only verifies, for a shared
// PostgreSQL database served by another process (--listen is refused with
// it, and it needs at least one worker). --lease-seconds (1 to 30) is how
// long a claimed verification stays with its worker without a renewal: a
// worker renews it while it verifies, and a job whose worker died goes back
// to the queue after one lease.
// Two more options exist for tests and for a machine slower than ours:
// --frame-cap N (frames of play before a game counts as never ending,
// default 432,000) and --verify-seconds S (CPU seconds per verification,
// default 300, rounded up to whole seconds for the CPU limit; the wall clock
// allows twice S, which may be a fraction such as 0.05).
//
// Used by qbhall's main.
#pragma once

#include <string>

struct HallOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "hall.db"; // a SQLite path or a PostgreSQL URI
    std::string dataDir;        // empty: the built game's data folder
    int workers = -1;           // -1: one per core
    bool workerOnly = false;    // verify only, no HTTP
    long long leaseMs = 30'000; // --lease-seconds in milliseconds
    long long uploadsPerMinute = 30;
    long long queueLimit = 1000;
    long long connectionsPerAddress = 16;
    long long maxConnections = 1024;
    long long frameCap = 432000;
    long long verifyMs = 300'000; // --verify-seconds in milliseconds
    bool help = false;            // print the usage on standard output and exit
    bool version = false;         // print "qbhall VERSION" and exit (--help wins)
};

extern const char* const kHallUsage;

// Fills options from argv; empty on success, else what is wrong.
std::string parseHallOptions(int argc, char** argv, HallOptions& options);
