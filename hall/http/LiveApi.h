// SPDX-License-Identifier: MIT
// Live games over HTTP:
//   POST /api/live                 {"name", "seed", "type", "level", "version"}
//                                  -> 201 {"id", "token", "segmentFrames"}
//   POST /api/live/ID/events       X-Live-Token; a batch (LiveStream.h) -> 200 {"frames",
//   "segments"} POST /api/live/ID/end          X-Live-Token; the final log as the body
//                                  -> 202 {"id", "status"} as an upload's answer
//   GET  /api/live                 the games live now (cacheable for a second)
//   GET  /api/live/ID              the index (cacheable for a second): "state", "frames",
//                                  "segments", "score", "reason", "replay", ...
//   GET  /api/live/ID/segments/K   a complete segment: immutable, a year, an ETag; 404 until then
//
// The write token goes in a header, never in the address, so that no access
// log holds it; it is never in an answer but the start's, nor in an error.
// A request with the wrong token is refused (403) and changes nothing; a
// batch or a final log that cannot be a game ends the game rejected with the
// reason (400). A game ended, rejected or abandoned takes nothing more (409).
// Fair use: a start counts against the upload rate of its address and is
// refused while the address has used its frames of play or has perAddress
// live games already (429); every batch is charged the frames it adds to
// the address's budget, and one past the budget is refused (429) without
// ending the game, so the page may send it again later. The final log is
// stored as an upload of that address (queued, then verified by the
// workers, which any process may run on a shared store); it is not charged
// again.
//
// A live game lives in the store alone: any HTTP process on the same store
// takes its batches, and two batches of one tail that two processes take at
// once are written one after the other (the second gets 409 and is sent
// again by the page).
//
// Used by HallServer.
#pragma once

#include "http/BlockedNames.h"
#include "http/FairUseBudget.h"
#include "http/RateLimiter.h"
#include "store/HallStore.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

struct LiveSettings {
    long long perAddress = 3; // live games of one address at once
    long long frameCap = 432000;
    long long framesPerHour = 1'000'000;
    long long queueLimit = 1000;
    const BlockedNames* blockedNames = nullptr;
};

class LiveApi {
  public:
    // clientOf names a request's client (its address key); onStored wakes
    // the workers after a final log is stored.
    LiveApi(HallStore& store, LiveSettings settings, FairUseBudget& budget, RateLimiter& limiter,
            std::function<long long()> clock,
            std::function<std::string(const httplib::Request&)> clientOf,
            std::function<void()> onStored);

    // The body a request may bring (the connection loop's allowance), 0 for
    // a request that is none of the live API's POSTs.
    static std::size_t bodyAllowance(const std::string& method, const std::string& path);

    void addRoutes(httplib::Server& http);

  private:
    void start(const httplib::Request& request, httplib::Response& response);
    void events(const httplib::Request& request, httplib::Response& response);
    void end(const httplib::Request& request, httplib::Response& response);
    void index(const httplib::Request& request, httplib::Response& response);
    void segment(const httplib::Request& request, httplib::Response& response);
    void listLive(httplib::Response& response);
    // The live game a write names, when its token matches and it is live;
    // else the answer is sent and nothing returned.
    std::optional<LiveGame> writable(const httplib::Request& request, httplib::Response& response);
    // Ends game rejected with reason and answers 400.
    void reject(const LiveGame& game, const std::string& reason, httplib::Response& response);

    HallStore& store_;
    LiveSettings settings_;
    FairUseBudget& budget_;
    RateLimiter& limiter_;
    std::function<long long()> clock_;
    std::function<std::string(const httplib::Request&)> clientOf_;
    std::function<void()> onStored_;
};

// A live game as the index and the Live now list show it (the verdict's
// fields from replay, its stored log's replay, when there is one).
nlohmann::json liveJson(const LiveGame& game, const std::optional<ReplayRecord>& replay);
