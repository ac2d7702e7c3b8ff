// SPDX-License-Identifier: MIT
// One verification in a child process of its own: qbhall runs itself in its
// hidden child mode (`qbhall --verify-one LOG --data DIR ...`), which applies
// its limits before it reads the log, replays it with the game's own code
// (verifyReplayLog) and prints its verdict as one JSON object.
//
// The parent side (runVerification) gives the child a scratch folder of its
// own under $TMPDIR holding the log (the child's TMPDIR points there, so
// everything the replay writes lands in it too), runs it (VerifierProcess:
// the process, its limits of time and its verdict) and removes the folder
// at the end.
//
// Called by the verification workers (WorkerPool); runVerifyOne is the child
// mode's entry, called by qbhall's main.
#pragma once

#include "store/HallStore.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// "$TMPDIR/qbhall-PID-XXXXXX", created empty for one child (its TMPDIR);
// empty path when that fails. makeScratchWith also writes log into it as
// replay.log.
std::filesystem::path makeScratch();
std::filesystem::path makeScratchWith(const std::string& log);

// A child's command line: exe mode log, its data folder and its limits.
std::vector<std::string> verifierArguments(const std::filesystem::path& exe, const char* mode,
                                           const std::filesystem::path& log,
                                           const std::filesystem::path& dataDir,
                                           const VerifyLimits& limits);

// Removes scratch folders under $TMPDIR left by verifications of a server
// that was killed (their owner's process id is gone).
void removeAbandonedScratch();

// The child mode: argv after "--verify-one". Returns the exit status.
int runVerifyOne(int argc, char** argv);
