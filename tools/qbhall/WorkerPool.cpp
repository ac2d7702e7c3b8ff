/*
 * Each thread runs the same loop: claim a job, verify it, then record the verdict or release the
 * job. The threads coordinate through the store and stopping_, which ends the loop and is also
 * handed to the running verification. A StoreError is logged and the loop goes on. The store is
 * held by reference and must outlive the pool.
 */
#include "WorkerPool.h"

#include "SqliteHallStore.h"
#include "TimeText.h"

#include <cstdio>

WorkerPool::WorkerPool(HallStore& store, std::filesystem::path exe, std::filesystem::path dataDir,
                       VerifyLimits limits)
    : store_(store), exe_(std::move(exe)), dataDir_(std::move(dataDir)), limits_(limits) {}

// Threads must be joined before threads_ is destroyed, or std::terminate is called.
WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::start(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

void WorkerPool::wake() {
    wakeUp_.notify_all();
}

void WorkerPool::stop() {
    {
        // Setting the flag under the mutex keeps a worker from missing the notification between
        // testing the flag and falling asleep. The lock is dropped before joining, since waking
        // workers need it. The flag is not reset, so the pool cannot be restarted.
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

void WorkerPool::work() {
    // A lease outlives the child's wall clock, so it runs out only when the
    // server holding it is gone.
    const long long leaseMs = limits_.wallMs + 60'000;
    while (!stopping_) {
        std::optional<VerifyJob> job;
        try {
            job = store_.claimJob(nowMs(), leaseMs);
        } catch (const StoreError& error) {
            std::fprintf(stderr, "qbhall: claiming a job: %s\n", error.what());
        }
        if (!job) {
            // Uploads wake the workers; the timeout also picks up expired leases.
            std::unique_lock<std::mutex> hold(mutex_);
            wakeUp_.wait_for(hold, std::chrono::seconds(1), [this] { return stopping_.load(); });
            continue;
        }
        const long long startedMs = nowMs();
        VerifyRun run = runVerification(exe_, dataDir_, job->log, limits_, stopping_);
        run.result.verifyMs = nowMs() - startedMs;
        if (!run.fault.empty())
            std::fprintf(stderr, "qbhall: replay %lld back in the queue: %s\n", job->id,
                         run.fault.c_str());
        try {
            // Neither case says anything about the replay itself, so no verdict is written. The
            // pause after a fault keeps a lasting problem from spinning through the queue.
            if (run.cancelled || !run.fault.empty()) {
                store_.releaseJob(*job);
                if (!stopping_) {
                    std::unique_lock<std::mutex> hold(mutex_);
                    wakeUp_.wait_for(hold, std::chrono::seconds(5),
                                     [this] { return stopping_.load(); });
                }
                continue;
            }
            if (!store_.finishJob(*job, run.result, nowMs())) continue;
        } catch (const StoreError& error) {
            std::fprintf(stderr, "qbhall: writing the verdict of replay %lld: %s\n", job->id,
                         error.what());
            // The job was neither finished nor released for certain, so it may have to wait for
            // its lease to expire.
            continue;
        }
        if (run.result.verified)
            std::printf("replay %lld verified score=%lld frames=%lld\n", job->id, run.result.score,
                        run.result.frames);
        else
            std::printf("replay %lld rejected: %s\n", job->id, run.result.reason.c_str());
        // Shows each verdict at once even when standard output is a pipe or a file.
        std::fflush(stdout);
    }
}
