// SPDX-License-Identifier: MIT
// qbhall's command line:
//   qbhall [--listen ADDR:PORT] [--db PATH|URI] [--data DIR] [--workers N]
//          [--no-workers | --worker-only] [--lease-seconds S]
//          [--uploads-per-minute N] [--queue-limit N] [--frames-per-hour N]
//          [--connections-per-address N] [--max-connections N]
//          [--trusted-proxy ADDR[/BITS]]... [--admin-token-file FILE] [--admin-direct-only]
//          [--blocked-names FILE] [--backup-dir DIR] [--backups-kept N] [--web DIR]
//          [--live-per-address N] [--live-checks N]
//   qbhall --help | --version
// with the defaults 127.0.0.1:8080, ./hall.db, the game's data folder (the
// built one beside qbhall, else the installed one), one worker per core (0:
// none), a 30 s lease, 30, 1,000, 1,000,000 frames of play an hour per
// client (0: no budget), 16 and 1,024. The two connection limits count the
// open HTTP connections of one client (an IPv4 address or an IPv6 /64) and
// of all clients together; a trusted proxy is no client of its own there.
// No trusted proxy by default (X-Forwarded-For is believed only from a peer
// --trusted-proxy names, see ClientAddress.h), no admin API without a token
// file, no blocked names, backups beside the database and all of them kept.
// --web names the browser build's site, served under /play/ and used by the
// watch pages; by default the one scripts/web.sh builds in this source tree
// (its path fixed at configure time) when qbhall runs from a build folder,
// else the site installed beside the game's data. A folder without the
// built site leaves watching and playing in the page off.
// --live-per-address is how many live games one client may stream at once
// (default 3). --live-checks is how many live games this process replays
// as they are played, at most, when it runs workers (default 32; 0: none,
// and live games are verified whole at their end like uploads).
// Port 0 takes a free port. --db takes the path of a SQLite file or a
// postgresql:// (or postgres://) connection URI. --no-workers serves HTTP
// only (the same as --workers 0); --worker-only serves no HTTP at all and
// only verifies, for a shared PostgreSQL database served by another process
// (--listen is refused with it, and it needs at least one worker).
// --lease-seconds (1 to 30) is how long a claimed verification stays with
// its worker without a renewal: a worker renews it while it verifies, and a
// job whose worker died goes back to the queue after one lease. The options
// of HTTP requests (the admin API, blocked names, backups, the budget) do
// nothing with --worker-only, so that one service unit serves every kind of
// process.
// Two more options exist for tests and for a machine slower than ours:
// --frame-cap N (frames of play before a game counts as never ending,
// default 432,000) and --verify-seconds S (CPU seconds per verification,
// default 300, rounded up to whole seconds for the CPU limit; the wall clock
// allows twice S, which may be a fraction such as 0.05).
//
// Used by qbhall's main.
#pragma once

#include "http/ClientAddress.h"

#include <string>

struct HallOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "hall.db"; // a SQLite path or a PostgreSQL URI
    std::string dataDir;        // empty: the built game's data folder
    std::string webDir;         // empty: the built or installed browser build
    int workers = -1;           // -1: one per core
    bool workerOnly = false;    // verify only, no HTTP
    long long leaseMs = 30'000; // --lease-seconds in milliseconds
    long long uploadsPerMinute = 30;
    long long queueLimit = 1000;
    long long framesPerHour = 1'000'000; // 0: no budget
    TrustedProxies trustedProxies;
    std::string adminTokenFile; // empty: no admin API
    bool adminDirectOnly = false;
    std::string blockedNamesFile; // empty: none
    std::string backupDir;        // empty: beside the database
    long long backupsKept = 0;    // 0: all
    long long connectionsPerAddress = 16;
    long long maxConnections = 1024;
    long long livePerAddress = 3;
    int liveChecks = 32;
    long long frameCap = 432000;
    long long verifyMs = 300'000; // --verify-seconds in milliseconds
    bool help = false;            // print the usage on standard output and exit
    bool version = false;         // print "qbhall VERSION" and exit (--help wins)
};

extern const char* const kHallUsage;

// Fills options from argv; empty on success, else what is wrong.
std::string parseHallOptions(int argc, char** argv, HallOptions& options);
