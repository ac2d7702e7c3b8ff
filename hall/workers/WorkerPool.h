// SPDX-License-Identifier: MIT
// The verification workers: threads that claim a job from the store, verify
// its log in a child process (runVerification) and write the verdict, each
// job once. They may run in the process that serves HTTP or, on a shared
// PostgreSQL store, in worker-only processes on other machines.
//
// A claim is a lease of leaseMs, renewed every third of it while the child
// verifies. When a renewal finds the job taken (this process stood still
// past its lease, and another worker claimed the job again), the child is
// killed and nothing is written; a verdict whose job was taken meanwhile is
// dropped too (finishJob refuses it). Either prints one line
// ("replay 7: lease lost, verdict dropped"). A store that cannot be reached
// (StoreError) is tried again: a claim after a second, a renewal after half
// a second while the child goes on, and a verdict every half second until it
// is written or refused, so a database restart loses no verdict (and a try
// whose commit was cut off is recognised afterwards by the verdict's time).
//
// stop() cancels the running verifications (their children are killed) and
// puts their jobs back in the queue, so a stopped process leaves no half-done
// job behind; a process killed outright leaves its jobs "verifying" until
// their lease runs out (PostgreSQL) or the next start (SQLite,
// requeueUnfinished).
//
// Every verdict written is printed on standard output as one line
// ("replay 7 verified score=800 frames=2434" or "replay 8 rejected: ...").
//
// Used by qbhall's main. Uploads in the same process call wake(); idle
// workers also look at the queue every half second, for uploads taken by
// other processes and for leases that ran out.
#pragma once

#include "store/HallStore.h"
#include "workers/VerifyChild.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
  public:
    WorkerPool(HallStore& store, std::filesystem::path exe, std::filesystem::path dataDir,
               VerifyLimits limits, long long leaseMs);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void start(int workers);
    void wake();
    void stop();

    // How a claimed job is verified: given the keepOn the lease needs
    // (VerifyChild.h), the run's outcome.
    using Verifier = std::function<VerifyRun(const std::function<bool()>& keepOn)>;
    // A job claimed elsewhere (the live checker's claimJobOf), verified by
    // verifier on the calling thread and finished as the workers finish
    // theirs: its lease renewed meanwhile, a fault or a stop puts it back,
    // the verdict written (and printed) once.
    void verifyClaimed(const VerifyJob& job, const Verifier& verifier);

    // True once stop() was called: a verification checking it stops.
    const std::atomic<bool>& stopping() const { return stopping_; }

  private:
    void work();
    std::optional<VerifyJob> claim(bool& failing);
    bool renew(const VerifyJob& job, bool& lost, bool& failing);
    void finish(const VerifyJob& job, const VerifyResult& result);
    // Whether the verdict stored for replay id was written at one of triesMs.
    bool writtenByTry(long long id, const std::vector<long long>& triesMs);
    void release(const VerifyJob& job);
    // Waits for the time given or until stop().
    void pause(std::chrono::milliseconds time);

    HallStore& store_;
    std::filesystem::path exe_;
    std::filesystem::path dataDir_;
    VerifyLimits limits_;
    long long leaseMs_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::vector<std::thread> threads_;
};
