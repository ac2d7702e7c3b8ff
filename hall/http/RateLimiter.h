// SPDX-License-Identifier: MIT
// Uploads per client in a sliding minute: allow() records one upload and says
// whether the client stays within the limit. A client is its IPv4 address or
// its IPv6 /64 (clientKey). Clients idle for a minute are forgotten, so the
// table stays as small as the traffic of the last minute. Thread safe.
//
// Called by the upload handler (HallServer) before the request body is read.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>

class RateLimiter {
  public:
    explicit RateLimiter(long long perMinute) : perMinute_(perMinute) {}

    // Counts this upload from the numeric address, whatever becomes of it
    // later; false, without counting it, when its client already sent
    // perMinute uploads within the minute before nowMs.
    bool allow(const std::string& address, long long nowMs);

  private:
    long long perMinute_;
    std::mutex mutex_;
    std::map<std::string, std::deque<long long>> recent_;
    long long lastSweepMs_ = 0;
};
