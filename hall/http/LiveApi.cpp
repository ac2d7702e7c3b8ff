// SPDX-License-Identifier: MIT
#include "http/LiveApi.h"

#include "http/JsonReply.h"
#include "http/UploadCheck.h"
#include "live/LiveStream.h"
#include "live/LiveToken.h"
#include "page/TimeText.h"
#include "store/ContentHash.h"
#include "http/StaticBody.h"

#include <nlohmann/json.hpp>

namespace {
using json = nlohmann::json;

// These byte limits are what bodyAllowance grants the two smaller live posts; the closing post
// gets kMaxLogBytes instead, since its body is a whole log.
constexpr std::size_t kStartBodyBytes = 4096;
constexpr std::size_t kBatchBodyBytes = 256 << 10;
constexpr const char* kTokenHeader = "X-Live-Token";
// start() passes this as both the least and the most to headerNumber, so a game with any other
// version is refused.
constexpr long long kLogVersion = 60513;
constexpr const char* kShortCache = "public, max-age=1";

// Matches by hand what the routes in addRoutes match by pattern. For "/api/live/12/events" the
// prefix is 10 characters, the tail is "12/events", its slash and its first non-digit are both at
// 2, and the rest equals what. "/api/live//events" fails because the slash is at 0,
// "/api/live/1x/events" because the first non-digit comes before the slash.
bool isLivePost(const std::string& method, const std::string& path, const char* what) {
    if (method != "POST" || path.rfind("/api/live/", 0) != 0) return false;
    const std::string tail = path.substr(10);
    const std::size_t slash = tail.find('/');
    return slash != std::string::npos && slash > 0 &&
           tail.find_first_not_of("0123456789") == slash && tail.substr(slash + 1) == what;
}

// Nothing for a missing key, a value that is not a JSON integer (1.0 and "1" both fail) or one
// outside least to most, both ends included. The body must already be known to be an object.
std::optional<long long> headerNumber(const json& body, const char* key, long long least,
                                      long long most) {
    // The order matters: operator[] on a const json must not be given a key that is absent.
    if (!body.contains(key) || !body[key].is_number_integer()) return std::nullopt;
    const long long value = body[key].get<long long>();
    if (value < least || value > most) return std::nullopt;
    return value;
}

} // namespace

// Joins the stream's own record with the replay made from it, where there is one. The replay's
// verdict wins over what the stream claimed. "upload" is set as soon as the game has a replay id,
// "replay" only once that replay is verified, so a page can tell a waiting log from a playable
// one.
json liveJson(const LiveGame& game, const std::optional<ReplayRecord>& replay) {
    std::string state = liveStateName(game.state);
    json reason = game.reason ? json(*game.reason) : json(nullptr);
    json replayId = nullptr, rank = nullptr, verdict = nullptr;
    json score = nullable(game.scoreSoFar());
    if (replay) {
        verdict = statusName(replay->status);
        // In any status but verified and rejected only the verdict changes; the score stays the
        // stream's own and the rank stays null.
        if (replay->status == ReplayStatus::Verified) {
            replayId = replay->id;
            rank = nullable(replay->rank);
            score = nullable(replay->score);
        } else if (replay->status == ReplayStatus::Rejected) {
            // A stream that ended normally is stored as ended, so a later failed verification has
            // to override the state here.
            state = "rejected";
            reason = replay->reason ? json(*replay->reason) : json("rejected");
        }
    }
    return {{"id", game.id},
            {"name", game.name},
            {"state", state},
            {"frames", game.frames},
            {"segments", completeSegments(game)},
            {"segmentFrames", kSegmentFrames},
            {"events", game.eventCount},
            {"score", score},
            {"checked", nullable(game.checkedFrames)},
            {"claimedScore", nullable(game.score)},
            {"reason", reason},
            {"replay", replayId},
            {"upload", nullable(game.replayId)},
            {"verdict", verdict},
            {"rank", rank},
            {"seed", game.header.seed},
            {"type", game.header.type},
            {"level", game.header.level},
            {"version", game.header.version},
            {"started", isoUtc(game.startedMs)}};
}

LiveApi::LiveApi(HallStore& store, LiveSettings settings, FairUseBudget& budget,
                 RateLimiter& limiter, std::function<long long()> clock,
                 std::function<std::string(const httplib::Request&)> clientOf,
                 std::function<void()> onStored)
    : store_(store), settings_(settings), budget_(budget), limiter_(limiter),
      clock_(std::move(clock)), clientOf_(std::move(clientOf)), onStored_(std::move(onStored)) {}

// The most body bytes a request to this route may carry; 0 means it takes none. A new live route
// that posts a body needs an entry here as well as in addRoutes.
std::size_t LiveApi::bodyAllowance(const std::string& method, const std::string& path) {
    if (method == "POST" && path == "/api/live") return kStartBodyBytes;
    if (isLivePost(method, path, "events")) return kBatchBodyBytes;
    if (isLivePost(method, path, "end")) return kMaxLogBytes;
    return 0;
}

// The handlers capture this, so the LiveApi must stay at its address for as long as the server can
// call them. The \d+ groups accept any number of digits; the handlers bound them through
// parseCount.
void LiveApi::addRoutes(httplib::Server& http) {
    http.Post("/api/live", [this](const httplib::Request& request, httplib::Response& response) {
        start(request, response);
    });
    http.Post(R"(/api/live/(\d+)/events)",
              [this](const httplib::Request& request, httplib::Response& response) {
                  events(request, response);
              });
    http.Post(R"(/api/live/(\d+)/end)",
              [this](const httplib::Request& request, httplib::Response& response) {
                  end(request, response);
              });
    http.Get("/api/live",
             [this](const httplib::Request&, httplib::Response& response) { listLive(response); });
    http.Get(R"(/api/live/(\d+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 index(request, response);
             });
    http.Get(R"(/api/live/(\d+)/segments/(\d+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 segment(request, response);
             });
}

void LiveApi::start(const httplib::Request& request, httplib::Response& response) {
    const std::string client = clientOf_(request);
    const long long now = clock_();
    if (!limiter_.allow(client, now))
        return refuseUnread(response, 429,
                            "too many uploads and live games a minute from your address: try "
                            "again in a minute",
                            60);
    // Only asks whether the budget is already used up. Starting a game costs no frames; events()
    // charges them as they arrive.
    if (const std::optional<long long> wait = budget_.exhausted(client, now))
        return refuseUnread(response, 429, budgetText(settings_.framesPerHour, *wait), *wait);
    // With exceptions off, malformed JSON yields a discarded value, which is not an object, so it
    // gets the same 400 as a body of the wrong shape.
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string())
        return sendError(response, 400,
                         "a live game starts with {\"name\", \"seed\", \"type\", \"level\", "
                         "\"version\"}");
    std::string why;
    // The cleaned name, not the text as sent, is what the blocked list is asked about and what is
    // stored.
    const std::optional<std::string> name = cleanPlayerName(body["name"].get<std::string>(), why);
    if (!name) return sendError(response, 400, why);
    if (settings_.blockedNames && settings_.blockedNames->blocks(*name))
        return sendError(response, 400, "this hall does not take games under that name");
    const std::optional<long long> seed = headerNumber(body, "seed", -2147483648LL, 2147483647LL),
                                   type = headerNumber(body, "type", 0, 1),
                                   level = headerNumber(body, "level", 0, 3),
                                   version =
                                       headerNumber(body, "version", kLogVersion, kLogVersion);
    if (!seed || !type || !level)
        return sendError(response, 400,
                         "the seed must be a 32-bit number, the type 0 or 1, the level 0 to 3");
    if (!version)
        return sendError(response, 400, "the log's version must be " + std::to_string(kLogVersion));
    // The store gets only the digest. The token itself leaves once, in the 201 below, and a client
    // that loses it cannot write to its game again.
    const std::string token = newLiveToken();
    const std::optional<long long> id = store_.startLive(
        {*name, liveTokenDigest(token), client, {*seed, *type, *level, *version}, now},
        settings_.perAddress);
    // No id is taken to mean that the address is at its cap: with perAddress at 3, a fourth game
    // is refused until one of the three is over.
    if (!id)
        return sendError(response, 429,
                         "your address has " + std::to_string(settings_.perAddress) +
                             " live games already: end one first");
    sendJson(response, 201, {{"id", *id}, {"token", token}, {"segmentFrames", kSegmentFrames}});
}

// The gate in front of both writing routes. When it returns nothing it has already sent the
// answer, so the caller must return without touching the response. The token is checked before the
// state, so the 409 below reaches only the holder of the token.
std::optional<LiveGame> LiveApi::writable(const httplib::Request& request,
                                          httplib::Response& response) {
    // A number over kMaxReplayId passes the route's pattern but not parseCount, and then counts as
    // an unknown game.
    const std::optional<long long> id = parseCount(request.matches[1], 1, kMaxReplayId);
    std::optional<LiveGame> game = id ? store_.findLive(*id, clock_()) : std::nullopt;
    if (!game) {
        sendError(response, 404, "no such live game");
        return std::nullopt;
    }
    if (!liveTokenMatches(request.get_header_value(kTokenHeader), game->tokenHash)) {
        sendError(response, 403, "this is not the live game's write token");
        return std::nullopt;
    }
    // This 409 carries a state, unlike the "moved meanwhile" ones in events() and end(): the game
    // is over and sending again will not help.
    if (game->state != LiveState::Live) {
        json answer = {{"error", std::string("the live game is ") + liveStateName(game->state)},
                       {"state", liveStateName(game->state)}};
        if (game->reason) answer["reason"] = *game->reason;
        sendJson(response, 409, answer);
        return std::nullopt;
    }
    return game;
}

// Ends the game for good, not just the request: once it is closed, writable() turns away every
// further batch or log.
void LiveApi::reject(const LiveGame& game, const std::string& reason, httplib::Response& response) {
    store_.closeLive(game.id, LiveState::Rejected, reason, std::nullopt, clock_());
    std::printf("live %lld rejected: %s\n", game.id, reason.c_str());
    // Stdout is usually block buffered when it is not a terminal; without the flush the line could
    // appear much later.
    std::fflush(stdout);
    sendJson(response, 400, {{"error", reason}, {"state", "rejected"}, {"reason", reason}});
}

// Checks the batch against the game as read, reserves its frames, then appends. A reservation
// whose append does not happen must be given back, whether the store refuses or throws.
void LiveApi::events(const httplib::Request& request, httplib::Response& response) {
    const std::optional<LiveGame> game = writable(request, response);
    if (!game) return;
    const json body = json::parse(request.body, nullptr, false);
    LiveBatchCheck check = checkLiveBatch(*game, body, settings_.frameCap);
    // A batch that fails the check closes the whole game, while the 429 and 409 answers below
    // leave it live and the batch can be sent again.
    if (!check.reason.empty()) return reject(*game, check.reason, response);
    const std::string client = clientOf_(request);
    const long long now = clock_();
    long long wait = 0;
    // append.frames is the stream's new total, not the batch's length: from 1200 to 1500 charges
    // 300. A batch that does not advance the total reserves nothing.
    const long long added = check.append.frames - game->frames;
    std::optional<long long> charge;
    if (added > 0) {
        charge = budget_.reserve(client, added, now, wait);
        if (!charge) {
            response.set_header("Retry-After", std::to_string(wait));
            return sendError(response, 429, budgetText(settings_.framesPerHour, wait));
        }
    }
    check.append.heardMs = now;
    bool appended = false;
    try {
        // The pair is the position the batch was checked against. False means another write has
        // moved the stream since, so this check no longer holds and nothing is charged.
        appended = store_.appendLive(game->id, {game->frames, game->eventCount}, check.append);
    } catch (...) {
        if (charge) budget_.dropped(client, *charge);
        throw;
    }
    if (!appended) {
        if (charge) budget_.dropped(client, *charge);
        return sendError(response, 409, "the stream moved meanwhile: send the batch again");
    }
    // The answer is worked out from a copy with the new total, which spares a second read of the
    // game.
    LiveGame after = *game;
    after.frames = check.append.frames;
    sendJson(response, 200, {{"frames", after.frames}, {"segments", completeSegments(after)}});
}

// Closes a stream with its complete log: the log is checked as an upload and against the streamed
// events, the stream is brought up to date, the log is queued as a replay, and the game is closed
// with that replay's id.
void LiveApi::end(const httplib::Request& request, httplib::Response& response) {
    const std::optional<LiveGame> game = writable(request, response);
    if (!game) return;
    // The bound is one past the frame cap so that events on the cap's own frame are read too.
    const std::vector<LiveEvent> streamed = store_.liveEvents(game->id, 0, settings_.frameCap + 1);
    const UploadCheck upload = checkUpload(game->name, request.body);
    if (upload.status != 0) return reject(*game, upload.error, response);
    FinalLogCheck check = checkFinalLog(*game, streamed, request.body, settings_.frameCap);
    if (!check.reason.empty()) return reject(*game, check.reason, response);
    const long long now = clock_();
    check.append.heardMs = now;
    // Uses the same position check as a batch. On false the game is still live, so the client can
    // send the log again.
    if (!store_.appendLive(game->id, {game->frames, game->eventCount}, check.append))
        return sendError(response, 409, "the stream moved meanwhile: send the log again");
    // The uploader comes from the game's record, not from the address this request came from.
    const AddOutcome added =
        store_.addReplay({game->name, contentHash(request.body), request.body, now, game->uploader},
                         settings_.queueLimit);
    // Any outcome other than Added ends the game as rejected. Every kind but Duplicate is reported
    // as a full queue, so a new kind would need its own reason here.
    if (added.kind != AddOutcome::Kind::Added) {
        const std::string reason = added.kind == AddOutcome::Kind::Duplicate
                                       ? "this log was uploaded before"
                                       : "too many games wait for verification";
        return reject(*game, reason, response);
    }
    // Has to follow addReplay, whose id it records; index() uses the game's replay id to find the
    // verdict.
    store_.closeLive(game->id, LiveState::Ended, std::nullopt, added.id, now);
    onStored_();
    sendJson(response, 202, {{"id", added.id}, {"status", "queued"}, {"live", game->id}});
}

void LiveApi::index(const httplib::Request& request, httplib::Response& response) {
    const std::optional<long long> id = parseCount(request.matches[1], 1, kMaxReplayId);
    const std::optional<LiveGame> game = id ? store_.findLive(*id, clock_()) : std::nullopt;
    if (!game) return sendError(response, 404, "no such live game");
    // Until end() has linked a replay there is nothing to look up, and liveJson leaves the verdict
    // null.
    const std::optional<ReplayRecord> replay =
        game->replayId ? store_.findReplay(*game->replayId) : std::nullopt;
    // set_header adds a header rather than replacing one, so a Cache-Control set earlier would go
    // out beside this one.
    response.headers.erase("Cache-Control");
    response.set_header("Cache-Control", kShortCache);
    sendJson(response, 200, liveJson(*game, replay));
}

// Serves one finished stretch of a game's events. Since the answer is marked immutable, a segment
// that can still grow must never be sent.
void LiveApi::segment(const httplib::Request& request, httplib::Response& response) {
    const std::optional<long long> id = parseCount(request.matches[1], 1, kMaxReplayId);
    // Capping the number by the longest possible game also keeps the multiplication below from
    // overflowing.
    const std::optional<long long> k =
        parseCount(request.matches[2], 0, settings_.frameCap / kSegmentFrames + 1);
    const std::optional<LiveGame> game = id && k ? store_.findLive(*id, clock_()) : std::nullopt;
    // Segments count from 0: with three complete, 0 to 2 are served and 3 gets 404.
    if (!game || *k >= completeSegments(*game))
        return sendError(response, 404, "this segment is not complete yet");
    const long long from = *k * kSegmentFrames, to = from + kSegmentFrames;
    json events = json::array();
    // Each event goes out as an array in the fixed order frame, code, kind, so readers depend on
    // the positions.
    for (const LiveEvent& event : store_.liveEvents(game->id, from, to))
        events.push_back({event.frame, event.code, event.kind});
    const std::string bytes =
        json{{"segment", *k}, {"from", from}, {"to", to}, {"events", events}}.dump();
    // The flag is set on a copy of what makeStaticBody returned, not on the returned object.
    auto body = std::make_shared<StaticBody>(*makeStaticBody("segment.json", bytes));
    body->immutable = true;
    sendStatic(request, response, body);
}

// Passes no replay to liveJson, so verdict, replay and rank are null for each game listed. With no
// games the list is an empty array, not null.
void LiveApi::listLive(httplib::Response& response) {
    json games = json::array();
    for (const LiveGame& game : store_.liveNow(clock_())) games.push_back(liveJson(game, {}));
    response.headers.erase("Cache-Control");
    response.set_header("Cache-Control", kShortCache);
    sendJson(response, 200, {{"live", games}});
}
