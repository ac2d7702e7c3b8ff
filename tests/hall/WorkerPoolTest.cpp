// SPDX-License-Identifier: MIT
// The verification workers against a store whose answers each test scripts
// (renewals that find the job taken, a database that fails, a commit whose
// answer is lost) and a stand-in verifier: a shell script in place of
// `qbhall --verify-one` that waits and prints a verdict. What is checked is
// what the workers write and print: one verdict line per written verdict,
// the lease renewed while the child runs, nothing written when the lease was
// lost, a verdict written once the database answers again, and the job
// handed back on stop().
#include "workers/WorkerPool.h"

#include "StubHallStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// One job (replay 1) to hand out; the job calls do what the test set.
class ScriptedStore : public StubHallStore {
  public:
    std::mutex mutex;
    bool jobWaiting = true;
    bool renewHolds = true;
    int renewals = 0;
    int finishFailures = 0;          // finishJob throws this many times first
    bool firstFailureWrites = false; // ... and the first of them did commit
    int finishCalls = 0;
    bool finishAnswered = false; // finishJob returned (true or false)
    int releases = 0;
    std::optional<long long> verifiedMs; // the stored verdict's time
    bool storedByOther = false;

    std::optional<ReplayRecord> findReplay(long long id, Visibility = Visibility::Public) override {
        std::lock_guard<std::mutex> hold(mutex);
        ReplayRecord record;
        record.id = id;
        record.verifiedMs = verifiedMs;
        return record;
    }
    std::optional<VerifyJob> claimJob(long long, long long) override {
        std::lock_guard<std::mutex> hold(mutex);
        if (!jobWaiting) return std::nullopt;
        jobWaiting = false;
        return VerifyJob{1, 42, "a log"};
    }
    bool finishJob(const VerifyJob&, const VerifyResult&, long long nowMs) override {
        std::lock_guard<std::mutex> hold(mutex);
        ++finishCalls;
        if (finishFailures > 0) {
            if (firstFailureWrites && !verifiedMs) verifiedMs = nowMs;
            --finishFailures;
            throw StoreError("server closed the connection unexpectedly");
        }
        finishAnswered = true;
        if (verifiedMs) return false; // the token was used up
        if (storedByOther) {
            verifiedMs = nowMs - 1234;
            return false;
        }
        verifiedMs = nowMs;
        return true;
    }
    bool renewJob(const VerifyJob&, long long, long long) override {
        std::lock_guard<std::mutex> hold(mutex);
        ++renewals;
        return renewHolds;
    }
    bool releaseJob(const VerifyJob&) override {
        std::lock_guard<std::mutex> hold(mutex);
        ++releases;
        return true;
    }
};

class WorkerPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("workerpool_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A verifier that takes `seconds` and then verifies the game with score
    // 5; without seconds, one that waits until it is killed (as the process
    // itself, so that nothing of it outlives the kill).
    fs::path verifier(const char* seconds) {
        const fs::path script = folder_ / "verify.sh";
        std::ofstream out(script);
        if (seconds)
            out << "#!/bin/sh\nsleep " << seconds
                << "\necho '{\"verified\": true, \"score\": 5, \"frames\": 7}'\n";
        else
            out << "#!/bin/sh\nexec sleep 60\n";
        out.close();
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    // Runs one worker with a 300 ms lease until done() holds (at most 10 s),
    // then stops it; returns what it printed.
    std::string run(const char* seconds, const std::function<bool()>& done) {
        VerifyLimits limits;
        limits.wallMs = 20'000;
        testing::internal::CaptureStdout();
        {
            WorkerPool pool(store, verifier(seconds), folder_, limits, 300);
            pool.start(1);
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (!done() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            pool.stop();
        }
        return testing::internal::GetCapturedStdout();
    }
    bool answered() {
        std::lock_guard<std::mutex> hold(store.mutex);
        return store.finishAnswered;
    }

    fs::path folder_;
    ScriptedStore store;
};

TEST_F(WorkerPoolTest, TheLeaseIsRenewedWhileTheChildVerifiesAndTheVerdictPrintedOnce) {
    const std::string out = run("1", [this] { return answered(); });
    EXPECT_EQ(out, "replay 1 verified score=5 frames=7\n");
    EXPECT_GE(store.renewals, 3); // due every 100 ms of a second
    EXPECT_EQ(store.finishCalls, 1);
    EXPECT_EQ(store.releases, 0);
}

TEST_F(WorkerPoolTest, ALostLeaseStopsTheChildAndWritesNothing) {
    store.renewHolds = false;
    const auto started = std::chrono::steady_clock::now();
    const std::string out = run(nullptr, [this] {
        std::lock_guard<std::mutex> hold(store.mutex);
        return store.renewals > 0;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "the child was not stopped";
    EXPECT_EQ(out, "replay 1: lease lost, verdict dropped\n");
    EXPECT_EQ(store.finishCalls, 0);
    EXPECT_EQ(store.releases, 0);
}

TEST_F(WorkerPoolTest, AVerdictTheDatabaseCannotTakeYetIsWrittenWhenItAnswersAgain) {
    store.finishFailures = 3;
    const std::string out = run("0.1", [this] { return answered(); });
    EXPECT_EQ(out, "replay 1 verified score=5 frames=7\n");
    EXPECT_EQ(store.finishCalls, 4);
}

TEST_F(WorkerPoolTest, ACommitWhoseAnswerWasLostCountsAsWrittenByItsTime) {
    store.finishFailures = 1;
    store.firstFailureWrites = true;
    EXPECT_EQ(run("0.1", [this] { return answered(); }), "replay 1 verified score=5 frames=7\n");
    EXPECT_EQ(store.finishCalls, 2);
}

TEST_F(WorkerPoolTest, AVerdictStoredByAnotherWorkerMeanwhileIsDropped) {
    store.finishFailures = 1;
    store.storedByOther = true;
    EXPECT_EQ(run("0.1", [this] { return answered(); }), "replay 1: lease lost, verdict dropped\n");
}

TEST_F(WorkerPoolTest, StopHandsTheRunningJobBack) {
    const std::string out = run(nullptr, [this] {
        std::lock_guard<std::mutex> hold(store.mutex);
        return store.renewals > 0;
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(store.finishCalls, 0);
    EXPECT_EQ(store.releases, 1);
}
} // namespace
