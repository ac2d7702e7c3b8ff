// SPDX-License-Identifier: MIT
// The parent's side of a verification child (`qbhall --verify-one` for an
// uploaded log, `qbhall --verify-live` for a live game's stream): the
// process itself and its pipes, and the wait for its verdict.
//
// The child gets a scratch folder of its own as its TMPDIR (everything the
// replay writes lands there), standard output to this side, and standard
// input from this side or /dev/null. Between fork and exec only
// async-signal-safe calls are made; the command line and environment are
// built before the fork. The child is put in a process group of its own, so
// that a Ctrl-C at the terminal stops the server (which then puts the job
// back) and not the verification as a failure, and it dies with the server
// (PR_SET_PDEATHSIG).
//
// The child prints lines: a live check's progress as it goes, and its
// verdict last, one JSON object. awaitVerdict reads to the end of its
// output, kills it when the wall clock runs out or the caller cancels, or
// when it has not exited within the exit grace of closing its output
// (rejected: "the replay did not end after its verdict"), and judges the
// last line and the exit status.
//
// Used by runVerification (VerifyChild) and LiveVerification, on one thread each.
#pragma once

#include "app/ReplayVerification.h"
#include "workers/VerifyChild.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class VerifierProcess {
  public:
    // Starts args[0] with args; fault() says why when it could not.
    VerifierProcess(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                    bool withInput);
    // Kills and reaps a child still running.
    ~VerifierProcess();
    VerifierProcess(const VerifierProcess&) = delete;
    VerifierProcess& operator=(const VerifierProcess&) = delete;

    const std::string& fault() const { return fault_; }

    // Queues text for the child's input and writes what it can without
    // waiting; read() writes the rest. False once the child's input is gone.
    bool send(const std::string& text);
    // Waits up to waitMs for output (and writes queued input meanwhile).
    // False once the child's output has closed.
    bool read(int waitMs);
    // The next complete line the child printed, without its newline.
    std::optional<std::string> nextLine();

    // Reads to the end of the output and reaps the child: the verdict, or
    // cancelled (cancel set or keepOn false, polled every 100 ms at least),
    // or a fault of the server (the child could not run at all).
    VerifyRun awaitVerdict(const VerifyLimits& limits,
                           std::chrono::steady_clock::time_point deadline,
                           const std::atomic<bool>& cancel, const std::function<bool()>& keepOn);

  private:
    void flushInput();
    void kill();

    std::string command_; // the program and its mode, for a fault's message
    std::string fault_;
    pid_t child_ = -1;
    int output_ = -1;
    int input_ = -1;
    bool outputClosed_ = false;
    std::string pendingInput_;
    std::string partialLine_;
    std::vector<std::string> lines_;
    std::string lastLine_;
};

// The child's side, shared by both modes: the limits of its command line
// (--frame-cap, --cpu-seconds, --address-space, --data) applied before any
// input is read, the verdict's stream kept and standard output sent
// nowhere, headless Allegro and the game's settings set up.
struct VerifierChildSetUp {
    int status = 0; // an exit status when the set-up failed (0 when ready)
    std::string data;
    long long frameCap = 0;
    std::FILE* verdictOut = nullptr;
};
// mode names the child in messages ("--verify-one"); options other than the
// shared ones are left for the caller.
VerifierChildSetUp setUpVerifierChild(int argc, char** argv, const char* mode);

// The child's last line for verdict.
void printVerdict(std::FILE* out, const ReplayVerdict& verdict);
