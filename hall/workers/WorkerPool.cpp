// SPDX-License-Identifier: MIT
#include "workers/WorkerPool.h"

#include "page/TimeText.h"

#include <algorithm>
#include <cstdio>

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An idle worker asks for a job this often: one query per idle worker each
// half second keeps the load on a shared database bounded.
constexpr milliseconds kIdlePoll{500};
constexpr milliseconds kRetryStore{500};
constexpr milliseconds kAfterClaimError{1000};
// A fault of this server (not of the log) is not retried at once.
constexpr milliseconds kAfterFault{5000};

void printLeaseLost(long long id) {
    std::printf("replay %lld: lease lost, verdict dropped\n", id);
    std::fflush(stdout);
}
} // namespace

WorkerPool::WorkerPool(HallStore& store, std::filesystem::path exe, std::filesystem::path dataDir,
                       VerifyLimits limits, long long leaseMs)
    : store_(store), exe_(std::move(exe)), dataDir_(std::move(dataDir)), limits_(limits),
      leaseMs_(leaseMs) {}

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
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

void WorkerPool::pause(milliseconds time) {
    std::unique_lock<std::mutex> hold(mutex_);
    wakeUp_.wait_for(hold, time, [this] { return stopping_.load(); });
}

void WorkerPool::work() {
    bool claimFailing = false;
    while (!stopping_) {
        const std::optional<VerifyJob> job = claim(claimFailing);
        if (job)
            verifyClaimed(*job, [this, &job](const std::function<bool()>& keepOn) {
                return runVerification(exe_, dataDir_, job->log, limits_, stopping_, keepOn);
            });
        else if (!stopping_)
            pause(claimFailing ? kAfterClaimError : kIdlePoll);
    }
}

std::optional<VerifyJob> WorkerPool::claim(bool& failing) {
    try {
        std::optional<VerifyJob> job = store_.claimJob(nowMs(), leaseMs_);
        if (failing) std::fprintf(stderr, "qbhall: the database answers again\n");
        failing = false;
        return job;
    } catch (const StoreError& error) {
        // One line for a run of failures, not one a second.
        if (!failing) std::fprintf(stderr, "qbhall: claiming a job: %s\n", error.what());
        failing = true;
        return std::nullopt;
    }
}

bool WorkerPool::renew(const VerifyJob& job, bool& lost, bool& failing) {
    try {
        if (!store_.renewJob(job, nowMs(), leaseMs_)) {
            lost = true;
            return false;
        }
        failing = false;
        return true;
    } catch (const StoreError& error) {
        if (!failing)
            std::fprintf(stderr, "qbhall: renewing the lease of replay %lld: %s\n", job.id,
                         error.what());
        failing = true;
        return false;
    }
}

void WorkerPool::verifyClaimed(const VerifyJob& job, const Verifier& verifier) {
    // The lease is renewed every third of it; a renewal the database does not
    // answer is tried again soon while the child goes on, since only a
    // renewal that finds the job taken means the lease is lost.
    bool lost = false, renewFailing = false;
    Clock::time_point nextRenewal = Clock::now() + milliseconds(leaseMs_ / 3);
    const auto keepOn = [&] {
        if (Clock::now() < nextRenewal) return true;
        const bool renewed = renew(job, lost, renewFailing);
        if (lost) return false;
        nextRenewal = Clock::now() + (renewed ? milliseconds(leaseMs_ / 3) : kRetryStore);
        return true;
    };
    const long long startedMs = nowMs();
    VerifyRun run = verifier(keepOn);
    run.result.verifyMs = nowMs() - startedMs;
    if (lost) {
        printLeaseLost(job.id);
        return;
    }
    if (!run.fault.empty()) {
        std::fprintf(stderr, "qbhall: replay %lld back in the queue: %s\n", job.id,
                     run.fault.c_str());
        release(job);
        pause(kAfterFault);
        return;
    }
    if (run.cancelled) {
        release(job);
        return;
    }
    finish(job, run.result);
}

void WorkerPool::finish(const VerifyJob& job, const VerifyResult& result) {
    // Tried until the database takes or refuses it: only the token decides
    // whether the job is still ours, so trying past the lease is safe. A
    // connection lost while committing leaves the outcome unknown, and a
    // refusal after that may mean the earlier try was written: the verdict's
    // time, which is the time of the try, tells.
    std::vector<long long> unknownTries;
    for (;;) {
        const long long tryMs = nowMs();
        try {
            if (store_.finishJob(job, result, tryMs)) break;
            if (unknownTries.empty() || !writtenByTry(job.id, unknownTries)) {
                printLeaseLost(job.id);
                return;
            }
            break;
        } catch (const StoreError& error) {
            if (unknownTries.empty())
                std::fprintf(stderr, "qbhall: writing the verdict of replay %lld: %s\n", job.id,
                             error.what());
            unknownTries.push_back(tryMs);
        }
        if (stopping_) {
            std::fprintf(stderr,
                         "qbhall: replay %lld: the database did not confirm the verdict before "
                         "the stop; unless it was written, the job goes back to the queue when "
                         "its lease runs out\n",
                         job.id);
            return;
        }
        pause(kRetryStore);
    }
    if (result.verified)
        std::printf("replay %lld verified score=%lld frames=%lld\n", job.id, result.score,
                    result.frames);
    else
        std::printf("replay %lld rejected: %s\n", job.id, result.reason.c_str());
    std::fflush(stdout);
}

bool WorkerPool::writtenByTry(long long id, const std::vector<long long>& triesMs) {
    for (;;) {
        try {
            const std::optional<ReplayRecord> replay =
                store_.findReplay(id, Visibility::EvenHidden);
            if (!replay || !replay->verifiedMs) return false;
            return std::find(triesMs.begin(), triesMs.end(), *replay->verifiedMs) != triesMs.end();
        } catch (const StoreError&) {
            if (stopping_) return false;
        }
        pause(kRetryStore);
    }
}

void WorkerPool::release(const VerifyJob& job) {
    try {
        store_.releaseJob(job);
    } catch (const StoreError& error) {
        std::fprintf(stderr,
                     "qbhall: replay %lld: %s; the job goes back to the queue when its lease "
                     "runs out\n",
                     job.id, error.what());
    }
}
