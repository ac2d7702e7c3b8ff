// SPDX-License-Identifier: MIT
#include "workers/LiveChecker.h"

#include "page/TimeText.h"
#include "workers/LiveVerification.h"

#include <cstdio>

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a free checker looks for a game nobody checks, and how often a
// check looks at its game's stream: a batch comes about every half second.
constexpr milliseconds kClaimPoll{250};
constexpr int kStreamPollMs = 100;
// The progress is stored at most this often (the index is cached for a second).
constexpr milliseconds kProgressEvery{1000};

// The final log's "score:" line (the third; the log is the stream's, checked).
long long logScoreOf(const std::string& log) {
    const std::size_t at = log.find("\nscore: ");
    return at == std::string::npos ? 0 : std::atoll(log.c_str() + at + 8);
}

void say(long long id, const std::string& text) {
    std::printf("live %lld: %s\n", id, text.c_str());
    std::fflush(stdout);
}
} // namespace

LiveChecker::LiveChecker(HallStore& store, WorkerPool& workers, std::filesystem::path exe,
                         std::filesystem::path dataDir, VerifyLimits limits, long long leaseMs)
    : store_(store), workers_(workers), exe_(std::move(exe)), dataDir_(std::move(dataDir)),
      limits_(limits), leaseMs_(leaseMs) {}

LiveChecker::~LiveChecker() {
    stop();
}

void LiveChecker::start(int maxChecks) {
    maxChecks_ = maxChecks;
    if (maxChecks_ > 0) dispatcher_ = std::thread([this] { dispatch(); });
}

void LiveChecker::stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_all();
    if (dispatcher_.joinable()) dispatcher_.join();
    for (Running& check : running_) check.thread.join();
    running_.clear();
}

void LiveChecker::pause(milliseconds time) {
    std::unique_lock<std::mutex> hold(mutex_);
    wakeUp_.wait_for(hold, time, [this] { return stopping_.load(); });
}

void LiveChecker::dispatch() {
    bool failing = false;
    while (!stopping_) {
        std::erase_if(running_, [](Running& check) {
            if (!check.done->load()) return false;
            check.thread.join();
            return true;
        });
        if (static_cast<int>(running_.size()) >= maxChecks_) {
            pause(kClaimPoll);
            continue;
        }
        std::optional<LiveCheckClaim> claim;
        try {
            claim = store_.claimLiveCheck(nowMs(), leaseMs_);
            failing = false;
        } catch (const StoreError& error) {
            if (!failing) std::fprintf(stderr, "qbhall: claiming a live check: %s\n", error.what());
            failing = true;
        }
        if (!claim) {
            pause(kClaimPoll);
            continue;
        }
        // A check lasts as long as its game, on a thread of its own.
        auto done = std::make_shared<std::atomic<bool>>(false);
        running_.push_back({std::thread([this, c = *claim, done] {
                                check(c);
                                *done = true;
                            }),
                            done});
    }
}

void LiveChecker::check(const LiveCheckClaim& claim) {
    try {
        follow(claim);
    } catch (const StoreError& error) {
        say(claim.id,
            std::string("the check stops, the game is verified at its end: ") + error.what());
    }
    release(claim);
}

void LiveChecker::release(const LiveCheckClaim& claim) {
    try {
        store_.releaseLiveCheck(claim);
    } catch (const StoreError&) {
        // Its lease runs out by itself.
    }
}

void LiveChecker::follow(const LiveCheckClaim& claim) {
    // The child starts from the stream's events up to a frame the stream
    // is complete to, at least the first (LiveReplayFeed.h).
    std::optional<LiveGame> game;
    Clock::time_point nextRenewal = Clock::now() + milliseconds(leaseMs_ / 3);
    const auto renew = [&](const std::optional<LiveProgress>& progress) {
        const bool held = store_.renewLiveCheck(claim, progress ? progress->frames : 0,
                                                progress ? progress->score : 0, nowMs(), leaseMs_);
        nextRenewal = Clock::now() + milliseconds(leaseMs_ / 3);
        if (!held) say(claim.id, "check lease lost");
        return held;
    };
    for (;;) {
        if (stopping_) return;
        game = store_.findLive(claim.id, nowMs());
        if (!game || (game->state != LiveState::Live && game->state != LiveState::Ended)) return;
        if (game->frames >= 1) break;
        if (Clock::now() >= nextRenewal && !renew(std::nullopt)) return;
        pause(milliseconds(kStreamPollMs));
    }
    long long fed = game->frames;
    LiveVerification child(exe_, dataDir_, limits_, game->header,
                           store_.liveEvents(claim.id, 0, fed), fed);
    if (!child.fault().empty()) {
        say(claim.id, "the check could not start: " + child.fault());
        return;
    }
    std::optional<LiveProgress> stored;
    Clock::time_point nextProgress = Clock::now();
    for (;;) {
        if (stopping_) return;
        if (!child.poll(kStreamPollMs)) {
            say(claim.id, "the check's replay ended before the game; the game is verified at "
                          "its end");
            return;
        }
        game = store_.findLive(claim.id, nowMs());
        if (!game) return;
        if (game->frames > fed) {
            child.feed(store_.liveEvents(claim.id, fed, game->frames), game->frames);
            fed = game->frames;
        }
        const std::optional<LiveProgress>& progress = child.progress();
        const bool moved = progress && (!stored || progress->frames != stored->frames);
        if (Clock::now() >= nextRenewal || (moved && Clock::now() >= nextProgress)) {
            if (!renew(progress)) return;
            stored = progress;
            nextProgress = Clock::now() + kProgressEvery;
        }
        if (game->state == LiveState::Live) continue;
        if (game->state != LiveState::Ended || !game->replayId) return;
        const std::optional<VerifyJob> job = store_.claimJobOf(*game->replayId, nowMs(), leaseMs_);
        if (!job) return; // a worker took it: the check's lease had run out
        say(claim.id, "replay " + std::to_string(job->id) + " checked as it was played, to frame " +
                          std::to_string(fed));
        workers_.verifyClaimed(*job, [&](const std::function<bool()>& keepOn) {
            // Both the job's lease and the check's are kept while it ends.
            return child.finish(logScoreOf(job->log), stopping_, [&] {
                if (Clock::now() >= nextRenewal && !renew(child.progress())) return false;
                return keepOn();
            });
        });
        return;
    }
}
