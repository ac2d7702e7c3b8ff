// SPDX-License-Identifier: MIT
#include "store/HallStore.h"

#include <mutex>
#include <random>

// Translates the states of replays and live games to their stored words and back, and draws the
// tokens that prove a claim. The two parse functions never fail: an unknown word becomes the
// initial state, Queued or Live.
const char* statusName(ReplayStatus status) {
    switch (status) {
    case ReplayStatus::Queued:
        return "queued";
    case ReplayStatus::Verifying:
        return "verifying";
    case ReplayStatus::Verified:
        return "verified";
    case ReplayStatus::Rejected:
        return "rejected";
    }
    return "queued";
}

ReplayStatus parseStatus(const std::string& text) {
    if (text == "verifying") return ReplayStatus::Verifying;
    if (text == "verified") return ReplayStatus::Verified;
    if (text == "rejected") return ReplayStatus::Rejected;
    return ReplayStatus::Queued;
}

std::int64_t newLeaseToken() {
    static std::mutex lock;
    // Seeded once, at the first call, then shared by all threads; the lock is needed because
    // drawing a number changes the generator.
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard<std::mutex> hold(lock);
    // Dropping one of the 64 bits leaves at most 2^63 - 1, which fits the signed type without
    // turning negative.
    return static_cast<std::int64_t>(generator() >> 1);
}

const char* const kLiveAbandonedReason = "the player's page sent nothing for 60 seconds";

const char* liveStateName(LiveState state) {
    switch (state) {
    case LiveState::Live:
        return "live";
    case LiveState::Ended:
        return "ended";
    case LiveState::Abandoned:
        return "abandoned";
    case LiveState::Rejected:
        return "rejected";
    }
    return "live";
}

LiveState parseLiveState(const std::string& text) {
    if (text == "ended") return LiveState::Ended;
    if (text == "abandoned") return LiveState::Abandoned;
    if (text == "rejected") return LiveState::Rejected;
    return LiveState::Live;
}
