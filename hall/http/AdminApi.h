// SPDX-License-Identifier: MIT
// The operator's HTTP interface, present only when qbhall was given an
// admin token (--admin-token-file); without one its paths answer 404:
//   POST /api/admin/replays/ID/hide   {"reason": "..."} -> 200 the hidden replay
//                                     {"id", "name", "score", "reason", "hidden"}
//   POST /api/admin/replays/ID/show   -> 200 the replay as GET /api/replays/ID shows it
//   GET  /api/admin/hidden            -> 200 [the hidden replays], last hidden first
//   POST /api/admin/backup            -> 200 {"name", "size"} of a new copy of the
//                                        database; 501 on PostgreSQL
// (404 for an unknown id). Every request needs "Authorization: Bearer TOKEN":
// 401 without it, 403 with another token; all of them count against a
// per-address limit like the uploads' (429), checked first, before the
// token and before the body is read; an authorised request's body over
// 4 KiB is refused (413) unread. With directOnly, a request that came
// through a proxy (it carries X-Forwarded-For, Forwarded or X-Real-IP, which
// every proxy of docs/hall.md sets) is refused with 403, so that the API is
// reachable only from the machine itself. Hiding, showing and backups print
// one line each on standard output.
//
// Owned by HallServer, which routes its requests here.
#pragma once

#include "http/AdminToken.h"
#include "http/RateLimiter.h"
#include "store/HallStore.h"

#include <httplib.h>

#include <functional>
#include <string>

struct AdminSettings {
    long long requestsPerMinute = 30;
    bool directOnly = false;
    BackupSettings backup;
};

class AdminApi {
  public:
    AdminApi(HallStore& store, AdminToken token, AdminSettings settings,
             std::function<long long()> clock);

    static bool isAdminPath(const std::string& path);
    // The largest body an authorised request may bring.
    static constexpr std::size_t kMaxBodyBytes = 4096;

    // Before the body is read: answers (and returns true for) a request over
    // the limit of client, through a proxy under directOnly, or without the token.
    bool refuseBeforeBody(const httplib::Request& request, httplib::Response& response,
                          const std::string& client);

    void addRoutes(httplib::Server& http);

  private:
    void hide(const httplib::Request& request, httplib::Response& response);
    void show(const httplib::Request& request, httplib::Response& response);
    void listHidden(httplib::Response& response);
    void backup(httplib::Response& response);

    HallStore& store_;
    AdminToken token_;
    AdminSettings settings_;
    std::function<long long()> clock_;
    RateLimiter limiter_;
};
