// SPDX-License-Identifier: MIT
// qbhall: the hall of fame. Players upload replay logs; the server replays
// each with the game's own code in a child process and ranks the verified
// games. See HallOptions.h for the command line, HallServer.h for the HTTP
// interface, HallStore.h for the storage, WorkerPool.h for the workers and
// VerifyChild.h for the verification, LiveChecker.h for live games' checks.
// `qbhall --verify-one ...` and `qbhall --verify-live ...` are the child
// modes, `qbhall admin ...` the operator's client (AdminClient.h). With
// --worker-only it serves no HTTP and only verifies the queue of a shared
// database.
//
// SIGINT and SIGTERM stop it cleanly: no new request is taken, running
// verifications are killed and their jobs put back in the queue. SIGHUP
// reads the --blocked-names file again. Exit status 0 after such a stop, 1
// when it cannot start (a bad option, an admin token file that breaks its
// rules, a list of names that cannot be read, no database, no port) or
// serving fails (waiting for connections failed).
#include "HallOptions.h"
#include "admin/AdminClient.h"
#include "http/HallServer.h"
#include "page/TimeText.h"
#include "page/WatchPage.h"
#include "store/postgres/PgConnection.h"
#include "workers/LiveChecker.h"
#include "workers/LiveVerification.h"
#include "workers/VerifyChild.h"
#include "workers/WorkerPool.h"

#include "app/ToolPaths.h"
#include "core/GmSettings.h"
#include "gfx/PixelLayout.h"

#include <QbVersion.h>
#include <allegro.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

#ifndef QB_INSTALLED_DATA_DIR
#define QB_INSTALLED_DATA_DIR ""
#endif
#ifndef QB_BUILT_WEB_SITE
#define QB_BUILT_WEB_SITE ""
#endif

namespace {
// Waits for SIGINT or SIGTERM; a SIGHUP meanwhile reads the blocked names again.
void waitForStop(const sigset_t& signals, BlockedNames* blockedNames) {
    for (;;) {
        int received = 0;
        sigwait(&signals, &received);
        if (received != SIGHUP) return;
        if (!blockedNames) continue;
        const std::string why = blockedNames->reload();
        if (why.empty())
            std::printf("qbhall: %zu blocked name%s after SIGHUP\n", blockedNames->size(),
                        blockedNames->size() == 1 ? "" : "s");
        else
            std::fprintf(stderr, "qbhall: --blocked-names %s; the names read before stay\n",
                         why.c_str());
        std::fflush(stdout);
    }
}

// The browser build's site without --web: this source tree's from a build
// folder (the game's data built beside qbhall), else the installed one.
fs::path defaultWebSite(const fs::path& exe) {
    std::error_code failure;
    if (fs::is_directory(exe.parent_path() / "game" / "data", failure) ||
        std::string(QB_INSTALLED_DATA_DIR).empty())
        return QB_BUILT_WEB_SITE;
    return (exe.parent_path() / QB_INSTALLED_DATA_DIR / "web").lexically_normal();
}

std::string checkDataDir(const fs::path& dir) {
    std::error_code failure;
    for (const char* needed : {"stage.txt", "sprite.bmp"})
        if (!fs::is_regular_file(dir / needed, failure))
            return dir.string() + ": no game data folder (no " + needed + ")";
    return "";
}

// Every open connection is a file, and the usual soft limit of 1,024 files
// a process is below the default connection limit plus the files of the
// database and the workers: raise it as far as the hard limit allows.
void allowOpenFiles(long long connections) {
    const rlim_t wanted = static_cast<rlim_t>(connections) + 256;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= wanted)
        return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
    if (limit.rlim_cur < wanted)
        std::fprintf(stderr,
                     "qbhall: this process may open %llu files, too few for %lld connections: "
                     "raise the limit (ulimit -n) or lower --max-connections\n",
                     static_cast<unsigned long long>(limit.rlim_cur), connections);
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--verify-one") == 0) return runVerifyOne(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--verify-live") == 0) return runVerifyLive(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "admin") == 0) return runAdminClient(argc - 1, argv + 1);

    HallOptions options;
    const std::string wrong = parseHallOptions(argc, argv, options);
    if (!wrong.empty() || options.help) {
        if (!wrong.empty()) std::fprintf(stderr, "qbhall: %s\n", wrong.c_str());
        std::fputs(kHallUsage, wrong.empty() ? stdout : stderr);
        return wrong.empty() ? 0 : 1;
    }
    if (options.version) {
        std::printf("qbhall %s\n", QB_VERSION);
        return 0;
    }
    const fs::path exe = ownExecutable(argv[0]);
    const fs::path dataDir = options.dataDir.empty() ? toolDataFolder(exe, QB_INSTALLED_DATA_DIR)
                                                     : fs::absolute(options.dataDir);
    if (const std::string bad = checkDataDir(dataDir); !bad.empty()) {
        std::fprintf(stderr, "qbhall: %s\n", bad.c_str());
        return 1;
    }
    const fs::path webDir =
        options.webDir.empty() ? defaultWebSite(exe) : fs::absolute(options.webDir);
    // The first line of its output, so that an operator sees at once what is missing.
    if (!options.workerOnly) {
        SiteFolder site(webDir);
        const std::shared_ptr<const StaticBody> index = site.find("");
        if (!site.available()) {
            std::printf("qbhall: no browser build in %s (scripts/web.sh builds it; --web names "
                        "another): watching and playing in the page are off\n",
                        webDir.string().c_str());
        } else if (const std::string fault =
                       index ? gameMarkup(index->bytes, 0).fault : "there is no index.html";
                   !fault.empty()) {
            std::printf("qbhall: the browser build in %s: %s: watching games in the page is off\n",
                        webDir.string().c_str(), fault.c_str());
        }
        std::fflush(stdout);
    }
    std::optional<AdminToken> adminToken;
    if (!options.adminTokenFile.empty()) {
        std::string why;
        adminToken = AdminToken::load(options.adminTokenFile, why);
        if (!adminToken) {
            std::fprintf(stderr, "qbhall: --admin-token-file %s\n", why.c_str());
            return 1;
        }
    }
    BlockedNames blockedNames;
    if (!options.blockedNamesFile.empty()) {
        if (const std::string why = blockedNames.load(options.blockedNamesFile); !why.empty()) {
            std::fprintf(stderr, "qbhall: --blocked-names %s\n", why.c_str());
            return 1;
        }
    }

    // The signals are taken by one thread of ours: every thread started from
    // here on inherits the mask, and children get a clear mask before exec.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The upload check runs the game's loader in this process.
    set_uformat(U_ASCII);
    if (installHeadlessAllegro() != 0) {
        std::fprintf(stderr, "qbhall: cannot start Allegro\n");
        return 1;
    }
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;

    // Any user of this machine can read a command line (ps, /proc).
    if (isPostgresUri(options.db) && redactPostgresUri(options.db) != options.db)
        std::fprintf(stderr, "qbhall: the password in --db can be read by every user of this "
                             "machine: keep it in ~/.pgpass (or PGPASSFILE) instead\n");

    std::unique_ptr<HallStore> store;
    try {
        store = openHallStore(options.db);
        if (const long long back = store->requeueUnfinished(nowMs()))
            std::printf("qbhall: %lld interrupted verification%s back in the queue\n", back,
                        back == 1 ? "" : "s");
    } catch (const StoreError& error) {
        std::fprintf(stderr, "qbhall: %s\n", error.what());
        return 1;
    }
    removeAbandonedScratch();

    VerifyLimits limits;
    limits.frameCap = options.frameCap;
    limits.cpuSeconds = static_cast<int>((options.verifyMs + 999) / 1000);
    limits.wallMs = 2 * options.verifyMs;
    WorkerPool workers(*store, exe, dataDir, limits, options.leaseMs);
    const int workerCount =
        options.workers >= 0 ? options.workers
                             : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // A process without workers checks no live game either: its games are
    // checked by the processes that verify.
    LiveChecker liveChecks(*store, workers, exe, dataDir, limits, options.leaseMs);
    const int liveCheckCount = workerCount > 0 ? options.liveChecks : 0;
    if (options.workerOnly) {
        workers.start(workerCount);
        liveChecks.start(liveCheckCount);
        // The start line names no database: a connection URI may hold a password.
        std::printf("qbhall: verifying with %d worker%s\n", workerCount,
                    workerCount == 1 ? "" : "s");
        std::fflush(stdout);
        waitForStop(stopSignals, nullptr);
        workers.stop();
        liveChecks.stop();
        std::printf("qbhall: stopped\n");
        return 0;
    }

    HallServerSettings serverSettings;
    serverSettings.uploadsPerMinute = options.uploadsPerMinute;
    serverSettings.queueLimit = options.queueLimit;
    serverSettings.framesPerHour = options.framesPerHour;
    serverSettings.connections.trustedProxies = options.trustedProxies;
    serverSettings.blockedNames = &blockedNames;
    serverSettings.adminToken = adminToken;
    serverSettings.adminDirectOnly = options.adminDirectOnly;
    serverSettings.backup = {options.backupDir, options.backupsKept};
    serverSettings.webDir = webDir;
    serverSettings.livePerAddress = options.livePerAddress;
    serverSettings.frameCap = options.frameCap;
    serverSettings.connections.perClient = static_cast<int>(options.connectionsPerAddress);
    serverSettings.connections.total = static_cast<int>(options.maxConnections);
    allowOpenFiles(options.maxConnections);
    HallServer server(*store, serverSettings, [&workers] { workers.wake(); });
    const int port = server.bind(options.host, options.port);
    if (port < 0) {
        std::fprintf(stderr, "qbhall: cannot listen on %s:%d\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    workers.start(workerCount);
    liveChecks.start(liveCheckCount);

    std::thread signalWaiter([&server, &blockedNames, &options, stopSignals] {
        waitForStop(stopSignals, options.blockedNamesFile.empty() ? nullptr : &blockedNames);
        server.stop();
    });
    const bool hostIsV6 = options.host.find(':') != std::string::npos;
    std::printf("qbhall: serving on http://%s%s%s:%d/ with %d worker%s\n", hostIsV6 ? "[" : "",
                options.host.c_str(), hostIsV6 ? "]" : "", port, workerCount,
                workerCount == 1 ? "" : "s");
    if (!options.blockedNamesFile.empty())
        std::printf("qbhall: %zu blocked name%s\n", blockedNames.size(),
                    blockedNames.size() == 1 ? "" : "s");
    if (!adminToken) std::printf("qbhall: no admin API (no --admin-token-file)\n");
    std::fflush(stdout);

    const bool served = server.serve();
    if (!served) {
        // Serving ended without a signal: let the waiter go.
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
    signalWaiter.join();
    // The workers stop first: a check writing its verdict through them then
    // tries once, rather than waiting for a database that does not answer.
    workers.stop();
    liveChecks.stop();
    std::printf("qbhall: stopped\n");
    return served ? 0 : 1;
}
