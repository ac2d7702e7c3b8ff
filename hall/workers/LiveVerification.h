// SPDX-License-Identifier: MIT
// A live game's check in a child process of its own: qbhall runs itself in
// its hidden live mode (`qbhall --verify-live LOG --data DIR ... --complete-to
// F --last-event E`), which applies the limits an upload's verification has
// (the frame cap, CPU time, address space; no wall clock while the stream
// is live, since the player sets the pace), starts the replay from LOG (the
// stream's header and its events before frame F) and goes on with the
// stream's events as this side sends them (LiveReplayFeed), waiting where
// the stream is complete to. Each time it waits it prints its progress
// ({"checked": frames, "score": score}); after the stream's end, its
// verdict as `qbhall --verify-one` does.
//
// The child's input, one line each: "e FRAME CODE KIND" an event (its frame
// from the recording's start), "h FRAME" the stream is complete to FRAME,
// "end SCORE" the stream is whole and the final log's score line is SCORE.
// Anything else, or the input closing first, cuts the stream.
//
// Used by LiveChecker, on one thread; runVerifyLive is the child mode's
// entry, called by qbhall's main.
#pragma once

#include "store/HallStore.h"
#include "workers/VerifierProcess.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct LiveProgress {
    long long frames = 0; // replayed so far
    long long score = 0;  // the game's score there
};

class LiveVerification {
  public:
    // Starts the child on header and the events before completeTo (1 or
    // more); fault() says why when it could not.
    LiveVerification(const std::filesystem::path& exe, const std::filesystem::path& dataDir,
                     const VerifyLimits& limits, const LiveHeader& header,
                     const std::vector<LiveEvent>& events, long long completeTo);
    ~LiveVerification();
    LiveVerification(const LiveVerification&) = delete;
    LiveVerification& operator=(const LiveVerification&) = delete;

    const std::string& fault() const { return fault_; }

    // Sends the events after the ones sent and the frame the stream is now
    // complete to. False once the child is gone.
    bool feed(const std::vector<LiveEvent>& events, long long completeTo);
    // Reads what the child printed for up to waitMs. False once the child
    // has ended (its output closed: a limit, a crash, a verdict come early).
    bool poll(int waitMs);
    // The latest progress it reported.
    const std::optional<LiveProgress>& progress() const { return progress_; }

    // Ends the stream with the final log's score line and waits for the
    // verdict, under the wall clock of an upload's verification from now.
    VerifyRun finish(long long logScore, const std::atomic<bool>& cancel,
                     const std::function<bool()>& keepOn);

  private:
    void takeLines();

    VerifyLimits limits_;
    std::filesystem::path scratch_;
    std::unique_ptr<VerifierProcess> child_;
    std::string fault_;
    std::optional<LiveProgress> progress_;
};

// The child mode: argv after "--verify-live". Returns the exit status.
int runVerifyLive(int argc, char** argv);
