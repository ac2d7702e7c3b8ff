// SPDX-License-Identifier: MIT
// The live checks: while a live game is played, one process's checker
// replays its stream in a child process (LiveVerification) as its batches
// arrive, up to the frame the stream is complete to, and stores how far it
// has come and the game's score there (the index's score so far). When the
// game ends, the child needs only the stream's last events: the checker
// claims the replay the final log became (claimJobOf) and writes its
// verdict through the workers' path (WorkerPool::verifyClaimed), so the
// verdict and the rank come a moment after game over however long the game.
//
// Which process checks a game: whichever first claims it (claimLiveCheck,
// a lease of leaseMs renewed every third of it with the progress). Every
// process that runs workers runs a checker, up to maxChecks games at once.
// When that process dies mid-game, its lease runs out and another
// process's checker claims the game and replays its stream from the start
// (a long game's stream replays in well under a second); a game that ended
// meanwhile is verified whole by any worker once the lease has run out
// (claimJob passes over it only while a check lease runs). A check that
// cannot go on (its child hit a limit, the store failed) lets its lease go,
// and the game is verified whole at its end, as an upload is.
//
// Each line it prints starts "live ID:" ("live 3: replay 7 checked as it
// was played, to frame 2400" when it takes the end); verdicts print as the
// workers' do.
// Used by qbhall's main, beside the WorkerPool it writes verdicts through.
#pragma once

#include "store/HallStore.h"
#include "workers/VerifyChild.h"
#include "workers/WorkerPool.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LiveChecker {
  public:
    LiveChecker(HallStore& store, WorkerPool& workers, std::filesystem::path exe,
                std::filesystem::path dataDir, VerifyLimits limits, long long leaseMs);
    ~LiveChecker();
    LiveChecker(const LiveChecker&) = delete;
    LiveChecker& operator=(const LiveChecker&) = delete;

    // Claims live games to check, up to maxChecks at once (0: none).
    void start(int maxChecks);
    // Stops every check (their children are killed, their leases let go).
    void stop();

  private:
    void dispatch();
    void check(const LiveCheckClaim& claim);
    // Follows the game until it ends; returns when the check is over.
    void follow(const LiveCheckClaim& claim);
    void release(const LiveCheckClaim& claim);
    void pause(std::chrono::milliseconds time);

    HallStore& store_;
    WorkerPool& workers_;
    std::filesystem::path exe_;
    std::filesystem::path dataDir_;
    VerifyLimits limits_;
    long long leaseMs_;
    int maxChecks_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    // The checks under way, each on a thread of its own: the dispatcher
    // joins the finished ones, stop() the rest.
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Running> running_;
    std::thread dispatcher_;
};
