// SPDX-License-Identifier: MIT
// The parent side of a verification (runVerification) with a shell script
// in place of `qbhall --verify-one`: a child that closes its output and
// then does not exit is killed once the exit grace has passed, and the run
// ends rejected without waiting for it.
#include "workers/VerifyChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
TEST(VerifyChildTest, AChildStuckAfterClosingItsOutputIsKilled) {
    const fs::path dir = fs::temp_directory_path() / ("verify_child_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "stuck.sh", pidFile = dir / "pid";
    // Prints its verdict, closes its output, and hangs as an exit handler might.
    std::ofstream(script) << "#!/bin/sh\necho $$ >" << pidFile.string()
                          << "\necho '{\"verified\": true, \"score\": 1, \"frames\": 1}'\n"
                             "exec sleep 10 >&-\n";
    fs::permissions(script, fs::perms::owner_all);
    VerifyLimits limits;
    limits.wallMs = 20'000;
    limits.exitGraceMs = 300;
    const std::atomic<bool> cancel{false};
    const auto start = std::chrono::steady_clock::now();
    const VerifyRun run = runVerification(script, dir, "a log", limits, cancel);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(run.cancelled);
    EXPECT_EQ(run.fault, "");
    EXPECT_FALSE(run.result.verified);
    EXPECT_EQ(run.result.reason,
              "the verification failed: the replay did not end after its verdict");
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0) << "the child is still there";
    EXPECT_EQ(errno, ESRCH);
    fs::remove_all(dir);
}
} // namespace
