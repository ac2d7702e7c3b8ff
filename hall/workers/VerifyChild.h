// SPDX-License-Identifier: MIT
// One verification in a child process of its own: qbhall runs itself in its
// hidden child mode (`qbhall --verify-one LOG --data DIR ...`), which applies
// its limits before it reads the log, replays it with the game's own code
// (verifyReplayLog) and prints its verdict as one JSON object.
//
// The parent side (runVerification) gives the child a scratch folder of its
// own under $TMPDIR holding the log (the child's TMPDIR points there, so
// everything the replay writes lands in it too), kills it when the wall clock
// runs out or the caller cancels, or when it has not exited within the exit
// grace of closing its output (rejected: "the replay did not end after its
// verdict"), and removes the folder at the end. Between
// fork and exec only async-signal-safe calls are made; the command line and
// environment are built before the fork. The child is put in a process group
// of its own, so that a Ctrl-C at the terminal stops the server (which then
// puts the job back) and not the verification as a failure, and it dies with
// the server (PR_SET_PDEATHSIG).
//
// Called by the verification workers (WorkerPool); runVerifyOne is the child
// mode's entry, called by qbhall's main.
#pragma once

#include "store/HallStore.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

struct VerifyLimits {
    long long frameCap = 432000;             // frames of play before "did not end"
    int cpuSeconds = 300;                    // CPU time of the child
    long long wallMs = 600'000;              // wall clock, for a child that waits or starves
    long long exitGraceMs = 10'000;          // from closing its output to its exit
    long long addressSpaceBytes = 1LL << 30; // not applied under AddressSanitizer
};

// The reason a verification that ran out of CPU time or wall clock is rejected with.
extern const char* const kTooLongReason;

struct VerifyRun {
    bool cancelled = false; // stopped by the caller: the job goes back in the queue
    std::string fault;      // the server could not verify (no scratch folder, no
                            // exec, ...): not the log's fault, the job goes back too
    VerifyResult result;    // the verdict otherwise
};

// Verifies log in a child process of exe (this program). cancel is polled
// while the child runs, and so is keepOn, when given (at least every 100 ms,
// from the calling thread; the worker renews its lease from it): either one
// stops the child and the run ends cancelled.
VerifyRun runVerification(const std::filesystem::path& exe, const std::filesystem::path& dataDir,
                          const std::string& log, const VerifyLimits& limits,
                          const std::atomic<bool>& cancel,
                          const std::function<bool()>& keepOn = {});

// Removes scratch folders under $TMPDIR left by verifications of a server
// that was killed (their owner's process id is gone).
void removeAbandonedScratch();

// The child mode: argv after "--verify-one". Returns the exit status.
int runVerifyOne(int argc, char** argv);
