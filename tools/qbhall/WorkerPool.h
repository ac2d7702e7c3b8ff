// The verification workers: threads that claim a job from the store, verify
// its log in a child process (runVerification) and write the verdict, each
// job once. stop() cancels the running verifications (their children are
// killed) and puts their jobs back in the queue, so a stopped server leaves
// no half-done job behind; a server killed outright leaves its jobs
// "verifying", and the next start puts them back (requeueUnfinished).
//
// Every verdict is printed on standard output as one line
// ("replay 7 verified score=800 frames=2434" or "replay 8 rejected: ...").
//
// Used by qbhall's main; the upload handler calls wake() after each upload.
#pragma once

#include "HallStore.h"
#include "VerifyChild.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
  public:
    WorkerPool(HallStore& store, std::filesystem::path exe, std::filesystem::path dataDir,
               VerifyLimits limits);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void start(int workers);
    void wake();
    void stop();

  private:
    void work();

    HallStore& store_;
    std::filesystem::path exe_;
    std::filesystem::path dataDir_;
    VerifyLimits limits_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::vector<std::thread> threads_;
};
