// SPDX-License-Identifier: MIT
// qbhall: the hall of fame. Players upload replay logs; the server replays
// each with the game's own code in a child process and ranks the verified
// games. See HallOptions.h for the command line, HallServer.h for the HTTP
// interface, HallStore.h for the storage, WorkerPool.h for the workers and
// VerifyChild.h for the verification. `qbhall --verify-one ...` is the child
// mode. With --worker-only it serves no HTTP and only verifies the queue of
// a shared database.
//
// SIGINT and SIGTERM stop it cleanly: no new request is taken, running
// verifications are killed and their jobs put back in the queue. Exit status
// 0 after such a stop, 1 when it cannot start.
#include "HallOptions.h"
#include "http/HallServer.h"
#include "store/postgres/PgConnection.h"
#include "page/TimeText.h"
#include "workers/VerifyChild.h"
#include "workers/WorkerPool.h"

#include "core/GmSettings.h"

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

namespace {
fs::path ownExecutable(const char* argv0) {
    std::error_code failure;
    fs::path exe = fs::read_symlink("/proc/self/exe", failure);
    if (failure) exe = fs::absolute(argv0, failure);
    return exe;
}

// The built game's data folder, build/game/data, sits beside this program.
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
    const fs::path dataDir = options.dataDir.empty() ? exe.parent_path() / "game" / "data"
                                                     : fs::absolute(options.dataDir);
    if (const std::string bad = checkDataDir(dataDir); !bad.empty()) {
        std::fprintf(stderr, "qbhall: %s\n", bad.c_str());
        return 1;
    }

    // The signals are taken by one thread of ours: every thread started from
    // here on inherits the mask, and children get a clear mask before exec.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The upload check runs the game's loader in this process.
    set_uformat(U_ASCII);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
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
    if (options.workerOnly) {
        workers.start(workerCount);
        // The start line names no database: a connection URI may hold a password.
        std::printf("qbhall: verifying with %d worker%s\n", workerCount,
                    workerCount == 1 ? "" : "s");
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
        workers.stop();
        std::printf("qbhall: stopped\n");
        return 0;
    }

    HallServerSettings serverSettings;
    serverSettings.uploadsPerMinute = options.uploadsPerMinute;
    serverSettings.queueLimit = options.queueLimit;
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

    std::thread signalWaiter([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    const bool hostIsV6 = options.host.find(':') != std::string::npos;
    std::printf("qbhall: serving on http://%s%s%s:%d/ with %d worker%s\n", hostIsV6 ? "[" : "",
                options.host.c_str(), hostIsV6 ? "]" : "", port, workerCount,
                workerCount == 1 ? "" : "s");
    std::fflush(stdout);

    const bool served = server.serve();
    if (!served) {
        // Serving ended without a signal: let the waiter go.
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
    signalWaiter.join();
    workers.stop();
    std::printf("qbhall: stopped\n");
    return served ? 0 : 1;
}
