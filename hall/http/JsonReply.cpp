// SPDX-License-Identifier: MIT
#include "http/JsonReply.h"

#include "http/GuardedHttpServer.h"
#include "page/TimeText.h"

using json = nlohmann::json;

// Turns results and refusals into JSON responses through one sender: sendError wraps its message
// for sendJson, and both refuseUnread forms go through sendError. Optional values become explicit
// nulls by way of nullable, which replayJson uses for its numbers. parseCount goes the other way,
// reading decimal text from a request without throwing.
void sendJson(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

void sendError(httplib::Response& response, int status, const std::string& message) {
    sendJson(response, status, {{"error", message}});
}

void refuseUnread(httplib::Response& response, int status, const std::string& message) {
    sendError(response, status, message);
    response.set_header("Connection", "close");
    GuardedHttpServer::closeAfterResponse();
}

void refuseUnread(httplib::Response& response, int status, const std::string& message,
                  long long retryAfterSeconds) {
    refuseUnread(response, status, message);
    response.set_header("Retry-After", std::to_string(retryAfterSeconds));
}

std::optional<long long> parseCount(const std::string& text, long long least, long long most) {
    // At most 15 digits keeps the value within 999,999,999,999,999, so std::stoll cannot overflow
    // and throw. Signs, spaces and points are refused; leading zeros pass, so "007" gives 7.
    if (text.empty() || text.size() > 15 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long long value = std::stoll(text);
    if (value < least || value > most) return std::nullopt;
    return value;
}

json nullable(const std::optional<long long>& value) {
    return value ? json(*value) : json(nullptr);
}

// A field without a value stays in the object as null, so a client finds the same nine keys
// whatever the replay's status.
json replayJson(const ReplayRecord& replay) {
    return {{"id", replay.id},
            {"name", replay.name},
            {"status", statusName(replay.status)},
            {"score", nullable(replay.score)},
            {"frames", nullable(replay.frames)},
            {"reason", replay.reason ? json(*replay.reason) : json(nullptr)},
            {"submitted", isoUtc(replay.submittedMs)},
            {"verified", replay.verifiedMs ? json(isoUtc(*replay.verifiedMs)) : json(nullptr)},
            {"rank", nullable(replay.rank)}};
}
