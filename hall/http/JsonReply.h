// SPDX-License-Identifier: MIT
// The hall's JSON answers and the small parsing both of its APIs share: a
// body as JSON (invalid UTF-8 replaced, never thrown), an error as
// {"error": "..."}, a replay as GET /api/replays/ID shows it, and a refusal
// sent before the request's body was read (the connection ends after it, so
// that the unread body is not taken for the next request).
//
// Used by the public API (HallServer) and the admin API (AdminApi).
#pragma once

#include "store/HallStore.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

void sendJson(httplib::Response& response, int status, const nlohmann::json& body);
void sendError(httplib::Response& response, int status, const std::string& message);
void refuseUnread(httplib::Response& response, int status, const std::string& message);
// The same refusal with Retry-After: the client may try again that much later.
void refuseUnread(httplib::Response& response, int status, const std::string& message,
                  long long retryAfterSeconds);

// A whole decimal number from least to most; nothing for anything else.
std::optional<long long> parseCount(const std::string& text, long long least, long long most);

// The largest replay id a path may name.
constexpr long long kMaxReplayId = 999'999'999'999'999;

nlohmann::json nullable(const std::optional<long long>& value);
nlohmann::json replayJson(const ReplayRecord& replay);
