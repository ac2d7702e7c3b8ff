// SPDX-License-Identifier: MIT
#include "http/AdminApi.h"

#include "http/HeaderText.h"
#include "http/JsonReply.h"
#include "page/TimeText.h"

#include <cstdio>

namespace {
using json = nlohmann::json;

// Serves the admin API: hiding and showing replays, listing the hidden ones and making a backup. A
// request goes through two stages: refuseBeforeBody judges it by its client and headers alone,
// then a handler set up by addRoutes acts on the store and answers in JSON. The handlers do not
// look at the token themselves, so refuseBeforeBody has to run before them.
constexpr const char* kAdminPrefix = "/api/admin/";
constexpr std::size_t kMaxReasonBytes = 500;

json hiddenJson(const HiddenReplay& hidden) {
    return {{"id", hidden.id},
            {"name", hidden.name},
            {"score", nullable(hidden.score)},
            {"reason", hidden.reason},
            {"hidden", isoUtc(hidden.hiddenMs)}};
}

// The presence of one of these headers is enough; what it says is not looked at.
bool cameThroughProxy(const httplib::Request& request) {
    return request.has_header("X-Forwarded-For") || request.has_header("Forwarded") ||
           request.has_header("X-Real-IP");
}

// The token of "Bearer TOKEN" (the scheme in any case), or nothing.
std::optional<std::string> bearerToken(const httplib::Request& request) {
    if (!request.has_header("Authorization")) return std::nullopt;
    const std::string value = request.get_header_value("Authorization");
    constexpr std::size_t kScheme = 7; // "Bearer "
    // At least one byte must follow the blank: "Bearer " alone has 7 bytes and is refused, while
    // "bearer abc" yields "abc".
    if (value.size() <= kScheme || value[kScheme - 1] != ' ') return std::nullopt;
    if (asciiLower(value.substr(0, kScheme - 1)) != "bearer") return std::nullopt;
    return value.substr(kScheme);
}

// Reads the digits captured by the route, so it needs a route with a group in its pattern. When it
// returns nothing, hide and show answer with the same 404 as for a replay the store does not find.
std::optional<long long> idOf(const httplib::Request& request) {
    return parseCount(request.matches[1], 1, kMaxReplayId);
}
} // namespace

// The limiter is built from settings_, not from the parameter, which has been moved from by then.
// settings_ must therefore be declared before limiter_ in the class.
AdminApi::AdminApi(HallStore& store, AdminToken token, AdminSettings settings,
                   std::function<long long()> clock)
    : store_(store), token_(std::move(token)), settings_(std::move(settings)),
      clock_(std::move(clock)), limiter_(settings_.requestsPerMinute) {}

// rfind with position 0 tries only the start of the path, which makes this a prefix test. The
// closing slash belongs to the prefix, so "/api/admin" itself does not match.
bool AdminApi::isAdminPath(const std::string& path) {
    return path.rfind(kAdminPrefix, 0) == 0;
}

// True means the response already holds a refusal, false that the request may go on. The limiter
// comes first so that requests with a missing or wrong token use up the client's allowance too.
bool AdminApi::refuseBeforeBody(const httplib::Request& request, httplib::Response& response,
                                const std::string& client) {
    if (!limiter_.allow(client, clock_())) {
        refuseUnread(response, 429,
                     "more than " + std::to_string(settings_.requestsPerMinute) +
                         " admin requests a minute from your address: try again in a minute",
                     60);
        return true;
    }
    if (settings_.directOnly && cameThroughProxy(request)) {
        refuseUnread(response, 403,
                     "the admin API answers only requests made on this machine, not through a "
                     "proxy (--admin-direct-only)");
        return true;
    }
    const std::optional<std::string> presented = bearerToken(request);
    if (!presented) {
        refuseUnread(response, 401, "the admin API needs Authorization: Bearer TOKEN");
        // HTTP requires a 401 to name the scheme the client should use.
        response.set_header("WWW-Authenticate", "Bearer");
        return true;
    }
    if (!token_.matches(*presented)) {
        refuseUnread(response, 403, "wrong admin token");
        return true;
    }
    // Only the operator's body is read, and only a small one.
    const std::string declared = request.get_header_value("Content-Length");
    // A request without Content-Length, such as a chunked one, passes this test, which is why hide
    // measures the body it received.
    if (!declared.empty() && !parseCount(declared, 0, static_cast<long long>(kMaxBodyBytes))) {
        refuseUnread(response, 413, "the body is larger than 4 KiB");
        return true;
    }
    return false;
}

void AdminApi::addRoutes(httplib::Server& http) {
    http.Post(R"(/api/admin/replays/(\d+)/hide)",
              [this](const httplib::Request& request, httplib::Response& response) {
                  hide(request, response);
              });
    http.Post(R"(/api/admin/replays/(\d+)/show)",
              [this](const httplib::Request& request, httplib::Response& response) {
                  show(request, response);
              });
    http.Get("/api/admin/hidden", [this](const httplib::Request&, httplib::Response& response) {
        listHidden(response);
    });
    http.Post("/api/admin/backup",
              [this](const httplib::Request&, httplib::Response& response) { backup(response); });
}

void AdminApi::hide(const httplib::Request& request, httplib::Response& response) {
    if (request.body.size() > kMaxBodyBytes)
        return sendError(response, 413, "the body is larger than 4 KiB");
    // With false as the last argument, bad JSON throws nothing and gives a discarded value, which
    // the next test turns into a 400.
    const json body = json::parse(request.body, nullptr, false);
    const char* wanted = R"(the body must be JSON: {"reason": "why it is hidden"})";
    if (body.is_discarded() || !body.is_object() || !body.contains("reason") ||
        !body["reason"].is_string())
        return sendError(response, 400, wanted);
    std::string reason = body["reason"].get<std::string>();
    // Trims blanks and line ends on both sides: for "  spam \n" begin is 2 and the last kept index
    // 5, so 4 characters remain. A reason of blanks alone becomes empty and is refused.
    const std::size_t begin = reason.find_first_not_of(" \t\r\n");
    reason = begin == std::string::npos
                 ? ""
                 : reason.substr(begin, reason.find_last_not_of(" \t\r\n") - begin + 1);
    if (reason.empty()) return sendError(response, 400, "a reason is required");
    // The limit counts bytes after trimming, so a reason in UTF-8 may reach it with fewer than 500
    // characters.
    if (reason.size() > kMaxReasonBytes)
        return sendError(response, 400, "the reason is longer than 500 bytes");
    const std::optional<long long> id = idOf(request);
    const std::optional<HiddenReplay> hidden =
        id ? store_.hideReplay(*id, reason, clock_()) : std::nullopt;
    if (!hidden) return sendError(response, 404, "no such replay");
    std::printf("replay %lld hidden\n", hidden->id);
    // stdout is usually fully buffered when it is not a terminal, so without the flush the line
    // could sit unseen for long.
    std::fflush(stdout);
    sendJson(response, 200, hiddenJson(*hidden));
}

void AdminApi::show(const httplib::Request& request, httplib::Response& response) {
    const std::optional<long long> id = idOf(request);
    const std::optional<ReplayRecord> shown = id ? store_.showReplay(*id) : std::nullopt;
    if (!shown) return sendError(response, 404, "no such replay");
    std::printf("replay %lld shown\n", shown->id);
    std::fflush(stdout);
    sendJson(response, 200, replayJson(*shown));
}

void AdminApi::listHidden(httplib::Response& response) {
    // A default json value is null; starting from an array makes the answer [] when nothing is
    // hidden.
    json list = json::array();
    for (const HiddenReplay& hidden : store_.hiddenReplays()) list.push_back(hiddenJson(hidden));
    sendJson(response, 200, list);
}

void AdminApi::backup(httplib::Response& response) {
    try {
        const BackupCopy copy = store_.backup(settings_.backup, clock_());
        std::printf("backup %s written (%lld bytes)\n", copy.file.c_str(), copy.bytes);
        std::fflush(stdout);
        // The reply gives the bare file name, while the full path goes only to the log line above.
        sendJson(response, 200, {{"name", copy.file.filename().string()}, {"size", copy.bytes}});
    } catch (const StoreUnsupported& unsupported) {
        // A store that cannot make backups gives 501 and no log line; a backup that failed gives
        // 500 and is also noted on standard error.
        sendError(response, 501, unsupported.what());
    } catch (const StoreError& error) {
        std::fprintf(stderr, "qbhall: %s\n", error.what());
        sendError(response, 500, error.what());
    }
}
