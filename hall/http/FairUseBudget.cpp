// SPDX-License-Identifier: MIT
#include "http/FairUseBudget.h"

#include <algorithm>

namespace {
// The window every charge counts in. Divided by 1000 it is also the longest wait a client is told,
// 3600 seconds.
constexpr long long kHourMs = 3'600'000;
} // namespace

std::string budgetText(long long framesPerHour, long long waitSeconds) {
    return "the games from your address are over " + std::to_string(framesPerHour) +
           " frames of play an hour: try again in " + std::to_string(waitSeconds) + " seconds";
}

FairUseBudget::FairUseBudget(long long framesPerHour, Settle settle)
    : framesPerHour_(framesPerHour), settle_(std::move(settle)) {}

// Locks mutex_ twice with the store's answer in between, so a caller must not hold it yet:
// exhausted and reserve call this before they lock.
void FairUseBudget::settle(const std::string& address) {
    std::vector<long long> ids;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto found = charges_.find(address);
        if (found == charges_.end()) return;
        // A charge whose replayId is still 0 has no stored replay to ask about; a settled one
        // keeps its frames for good.
        for (const Charge& charge : found->second)
            if (charge.replayId != 0 && !charge.settled) ids.push_back(charge.replayId);
    }
    if (ids.empty()) return;
    // The store is asked without the lock: other addresses' uploads go on.
    const std::vector<std::pair<long long, long long>> verdicts = settle_(ids);
    std::lock_guard<std::mutex> hold(mutex_);
    // Looked up afresh: while the lock was free, another thread's sweep may have erased the
    // address.
    const auto found = charges_.find(address);
    if (found == charges_.end()) return;
    for (const auto& [id, frames] : verdicts)
        for (Charge& charge : found->second)
            if (charge.replayId == id && !charge.settled) {
                // The real count replaces the estimate and can lift the address's total past the
                // budget.
                charge.frames = frames;
                charge.settled = true;
            }
}

// Drops expired charges from the deque itself, then sums the rest; the caller holds mutex_. A
// charge exactly an hour old is gone: at nowMs 3,600,500 one made at 500 is dropped, one made at
// 501 still counts.
long long FairUseBudget::spent(Charges& charges, long long nowMs) {
    charges.erase(std::remove_if(charges.begin(), charges.end(),
                                 [&](const Charge& c) { return c.atMs <= nowMs - kHourMs; }),
                  charges.end());
    long long total = 0;
    for (const Charge& charge : charges) total += charge.frames;
    return total;
}

// Adds up charges from the oldest on until they cover excess, and returns when the last one needed
// expires. With 100 frames at 0 and 100 at 60,000, an excess of 150 at nowMs 600,000 needs both:
// 3,060 seconds.
long long FairUseBudget::secondsUntilFreed(const Charges& charges, long long excess,
                                           long long nowMs) {
    std::vector<std::pair<long long, long long>> byAge; // (time, frames)
    for (const Charge& charge : charges) byAge.emplace_back(charge.atMs, charge.frames);
    // Callers take nowMs before they get the lock, so charges may stand slightly out of order.
    std::sort(byAge.begin(), byAge.end());
    long long freed = 0;
    for (const auto& [atMs, frames] : byAge) {
        freed += frames;
        // Rounded up, so that a client coming back on time does not find the charge still there.
        if (freed >= excess) return std::max(1LL, (atMs + kHourMs - nowMs + 999) / 1000);
    }
    // More than the whole budget at once: never within an hour.
    return kHourMs / 1000;
}

// At most once a minute, erases addresses with no charge left, which would otherwise pile up in
// charges_. It can invalidate references into the map, so callers run it before their lookup.
void FairUseBudget::sweep(long long nowMs) {
    if (nowMs - lastSweepMs_ < 60'000) return;
    lastSweepMs_ = nowMs;
    for (auto it = charges_.begin(); it != charges_.end();) {
        spent(it->second, nowMs);
        it = it->second.empty() ? charges_.erase(it) : std::next(it);
    }
}

std::optional<long long> FairUseBudget::exhausted(const std::string& address, long long nowMs) {
    if (framesPerHour_ <= 0) return std::nullopt;
    settle(address);
    std::lock_guard<std::mutex> hold(mutex_);
    sweep(nowMs);
    const auto found = charges_.find(address);
    if (found == charges_.end()) return std::nullopt;
    const long long used = spent(found->second, nowMs);
    if (used < framesPerHour_) return std::nullopt;
    // The total must fall below the budget, not just to it: with 1000 used of 1000, one frame has
    // to expire.
    return secondsUntilFreed(found->second, used - framesPerHour_ + 1, nowMs);
}

std::optional<long long> FairUseBudget::reserve(const std::string& address, long long frames,
                                                long long nowMs, long long& retrySeconds) {
    // Ticket 0 is never issued (nextTicket_ starts at 1), so stored and dropped do nothing with
    // it.
    if (framesPerHour_ <= 0) return 0;
    settle(address);
    std::lock_guard<std::mutex> hold(mutex_);
    sweep(nowMs);
    Charges& charges = charges_[address];
    const long long used = spent(charges, nowMs);
    // Check and charge happen under one lock, so two uploads cannot both take the last frames.
    // Reaching the budget exactly is allowed: 700 used and 300 more pass at 1000.
    if (used + frames > framesPerHour_) {
        retrySeconds = frames > framesPerHour_
                           ? kHourMs / 1000
                           : secondsUntilFreed(charges, used + frames - framesPerHour_, nowMs);
        return std::nullopt;
    }
    const long long ticket = nextTicket_++;
    charges.push_back({ticket, nowMs, frames, 0, false});
    return ticket;
}

// From here on settle can ask for the charge's verdict, as it now has a replayId.
void FairUseBudget::stored(const std::string& address, long long ticket, long long replayId) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = charges_.find(address);
    if (found == charges_.end()) return;
    for (Charge& charge : found->second)
        if (charge.ticket == ticket) charge.replayId = replayId;
}

void FairUseBudget::dropped(const std::string& address, long long ticket) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = charges_.find(address);
    if (found == charges_.end()) return;
    Charges& charges = found->second;
    charges.erase(std::remove_if(charges.begin(), charges.end(),
                                 [&](const Charge& c) { return c.ticket == ticket; }),
                  charges.end());
}
