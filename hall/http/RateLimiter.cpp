// SPDX-License-Identifier: MIT
#include "http/RateLimiter.h"

#include "http/ClientKey.h"

namespace {
constexpr long long kWindowMs = 60'000;
}

bool RateLimiter::allow(const std::string& address, long long nowMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (nowMs - lastSweepMs_ >= kWindowMs) {
        for (auto it = recent_.begin(); it != recent_.end();) {
            if (it->second.empty() || it->second.back() <= nowMs - kWindowMs)
                it = recent_.erase(it);
            else
                ++it;
        }
        lastSweepMs_ = nowMs;
    }
    std::deque<long long>& times = recent_[clientKey(address)];
    while (!times.empty() && times.front() <= nowMs - kWindowMs) times.pop_front();
    // Refused attempts are not kept: a client over its limit gets back in as
    // soon as its accepted uploads of the past minute fall below it.
    if (static_cast<long long>(times.size()) >= perMinute_) return false;
    times.push_back(nowMs);
    return true;
}
