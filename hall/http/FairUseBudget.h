// SPDX-License-Identifier: MIT
// Frames of play per client address in a sliding hour (--frames-per-hour):
// the brake on one client keeping every verifier busy. An upload is charged
// what its log's events span (the sum of their frame gaps: a lower bound,
// near nothing for a log whose presses stop early) and the charge is settled
// with the frames its verification actually replayed once the verdict is
// in, verified or rejected alike. An upload that would take its address past
// the budget is refused, with the seconds until enough of the hour's charges
// have expired. A budget of 0 turns it off.
//
// Verdicts may be written by workers of other processes, so a charge is
// settled when its address next uploads, from the frames the store holds
// (the `settle` function). Addresses live in memory only, for the hour.
// Thread safe.
//
// Used by the upload handler (HallServer), which reads its clock from the
// server's settings so that the tests can move it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The refusal's words for a client past framesPerHour, to wait waitSeconds.
std::string budgetText(long long framesPerHour, long long waitSeconds);

class FairUseBudget {
  public:
    // The frames replayed for those of ids that have their verdict, as (id, frames).
    using Settle =
        std::function<std::vector<std::pair<long long, long long>>(const std::vector<long long>&)>;

    FairUseBudget(long long framesPerHour, Settle settle);

    // Before the body is read: the seconds to wait when address has used its
    // whole budget in the hour before nowMs, else nothing.
    std::optional<long long> exhausted(const std::string& address, long long nowMs);

    // Charges frames to address for an upload about to be stored and returns
    // the charge's ticket; nothing when that would pass the budget, with the
    // seconds to wait in retrySeconds.
    std::optional<long long> reserve(const std::string& address, long long frames, long long nowMs,
                                     long long& retrySeconds);
    // The upload of ticket was stored as replayId: settled with its verdict.
    void stored(const std::string& address, long long ticket, long long replayId);
    // The upload of ticket was not stored (a duplicate, a full queue): no charge.
    void dropped(const std::string& address, long long ticket);

  private:
    struct Charge {
        long long ticket = 0;
        long long atMs = 0;
        long long frames = 0;
        long long replayId = 0; // 0 until stored
        bool settled = false;
    };
    using Charges = std::deque<Charge>;

    // Asks the store for the verdicts of address's unsettled charges.
    void settle(const std::string& address);
    // The frames charged in the hour before nowMs (older charges dropped).
    long long spent(Charges& charges, long long nowMs);
    // Seconds until `excess` frames of charges have expired.
    static long long secondsUntilFreed(const Charges& charges, long long excess, long long nowMs);
    void sweep(long long nowMs);

    const long long framesPerHour_;
    const Settle settle_;
    std::mutex mutex_;
    std::map<std::string, Charges> charges_;
    long long nextTicket_ = 1;
    long long lastSweepMs_ = 0;
};
