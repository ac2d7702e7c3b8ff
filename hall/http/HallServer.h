// SPDX-License-Identifier: MIT
// The hall's HTTP interface on cpp-httplib:
//   POST /api/replays            multipart form: name, log -> 202/400/409/413/429/503
//   GET  /api/replays/ID         one upload and its verification state
//   GET  /api/scores             the ranking, paged (limit 1 to 100, default 20)
//   GET  /replays/ID.log         a verified game's log, byte for byte
//   GET  /api/stats              {"queued", "verifying", "verified", "rejected",
//                                 "median_verify_seconds_last_hour"}: replays by
//                                 state, and the median time in seconds of the
//                                 verifications finished in the last hour (null
//                                 when none finished)
//   GET  /                       the hall page;  GET /healthz: "ok"
//   GET  /hall/NAME              the hall pages' stylesheet and scripts (HallAssets)
//   GET  /play/PATH              the browser build's site (SiteFolder, StaticBody);
//                                with X-Quillowbrant-Hall: hall.json, and
//                                /play/hall.json gives the site the hall's API
//   GET  /watch/ID               a verified game played back in the page (WatchPage)
//   /api/admin/...               the operator's API (AdminApi), with an admin token
//   /api/live...                 live games (LiveApi)
// JSON through nlohmann-json, storage through HallStore. Any request the
// database cannot answer at the moment (StoreError: unreachable, restarting)
// gets 503 with Retry-After. An upload answered 202 is stored; one answered
// 503 may be sent again, and when its commit went through after all (the
// connection broke before the answer) the second try gets 409 with its id.
// The connection loop reads a body only up to the route's allowance (an
// upload 2 MiB + 64 KiB, the admin API 4 KiB, any other route none), so an
// upload whose declared body is over 2 MiB + 64 KiB is refused (413) from
// its head, unread, as is any other request that declares a body, but the
// admin API's (AdminApi); a chunked body past the limit gets 413 from the
// loop. Before its form is read, an upload is refused when its address is
// over the rate limit or has used its hour's frames of play (429,
// FairUseBudget) or the queue is full (503). After the form: a name on the
// blocked list is refused (400), and a log whose events would take its
// address past its frames of play (429). A new upload of a hidden game's log
// gets 409 without the id.
// Without the browser build (no site folder) /play/ and /watch/ID answer 404
// and the page has no Watch or Play link. The hall's pages and the site's
// HTML go out with hallPagePolicy as their Content-Security-Policy.
//
// Used by qbhall's main.
#pragma once

#include "http/AdminApi.h"
#include "http/BlockedNames.h"
#include "http/ClientAddress.h"
#include "http/FairUseBudget.h"
#include "http/GuardedHttpServer.h"
#include "http/LiveApi.h"
#include "http/RateLimiter.h"
#include "http/SiteFolder.h"
#include "http/UploadCheck.h"
#include "store/HallStore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct HallServerSettings {
    long long uploadsPerMinute = 30;
    long long queueLimit = 1000;
    long long framesPerHour = 1'000'000; // 0: no budget
    HttpDeadlines deadlines;
    ConnectionLimits connections;
    // The clock of the limits and the budget, in Unix milliseconds; the
    // tests move it to pass an hour.
    std::function<long long()> clock;
    const BlockedNames* blockedNames = nullptr; // none: every name passes
    std::optional<AdminToken> adminToken;       // none: no admin API
    bool adminDirectOnly = false;
    BackupSettings backup;
    std::filesystem::path webDir; // the browser build's site; empty or unbuilt: none
    long long livePerAddress = 3; // live games of one address at once (LiveApi)
    long long frameCap = 432000;  // the verifier's, which a live stream may not pass
};

class HallServer {
  public:
    // onUpload is called after each stored upload (to wake the workers).
    HallServer(HallStore& store, HallServerSettings settings, std::function<void()> onUpload);

    // Binds host:port (0: any free port); the port bound, or -1.
    int bind(const std::string& host, int port);
    // Whether the browser build's site is served (watching and playing in the page).
    bool servesSite() const { return site_.available(); }
    // Serves until stop(); false when serving failed.
    bool serve();
    void stop();

  private:
    void routes();
    void siteRoutes();
    bool refuseBeforeBody(const httplib::Request& request, httplib::Response& response);
    void upload(const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader& reader);
    void store(const httplib::Request& request, httplib::Response& response,
               const UploadCheck& check, const std::string& log);
    // The key of the client the request comes from (ClientAddress.h, ClientKey.h).
    std::string clientOf(const httplib::Request& request) const;
    long long now() const;

    HallStore& store_;
    HallServerSettings settings_;
    std::function<void()> onUpload_;
    RateLimiter limiter_;
    FairUseBudget budget_;
    std::optional<AdminApi> admin_;
    std::optional<LiveApi> live_;
    SiteFolder site_;
    GuardedHttpServer http_;
};
