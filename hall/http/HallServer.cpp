// SPDX-License-Identifier: MIT
#include "http/HallServer.h"

#include "http/ClientKey.h"
#include "http/JsonReply.h"
#include "page/HallAssets.h"
#include "page/HallPage.h"
#include "page/LivePage.h"
#include "page/TimeText.h"
#include "page/WatchPage.h"
#include "store/ContentHash.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {
using json = nlohmann::json;

// The front page's length, and the default limit of /api/scores.
constexpr long long kPageSize = 20;
constexpr const char* kStoreDownError = "the hall's database cannot be reached: try again shortly";
constexpr long long kStoreDownRetrySeconds = 5;
// Bounds what is kept of the name field while it is read; a name within it still has to pass
// checkUpload.
constexpr std::size_t kMaxNameFieldBytes = 1024;

// The library's own refusals, in words.
std::string errorText(int status) {
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "the request is too large";
    case 414:
        return "the address is too long";
    default:
        return "error " + std::to_string(status);
    }
}

// The body allowance in routes() makes the same test; the two must agree, or an upload would reach
// its handler without its body.
bool isUpload(const httplib::Request& request) {
    return request.method == "POST" && request.path == "/api/replays";
}

// A Content-Length of 0, or none without Transfer-Encoding, is no body.
bool declaresBody(const httplib::Request& request) {
    // "0", "000" and a missing header all come out as no body, since none holds a character other
    // than 0.
    const std::string length = request.get_header_value("Content-Length");
    return request.has_header("Transfer-Encoding") ||
           length.find_first_not_of('0') != std::string::npos;
}

// A Content-Length over limit (a length the loop would not read).
bool declaresMoreThan(const httplib::Request& request, std::size_t limit) {
    // Without a plain decimal Content-Length, as with a chunked body, this is false: such a body's
    // size is not judged here.
    const std::string declared = request.get_header_value("Content-Length");
    const bool digits =
        !declared.empty() && declared.find_first_not_of("0123456789") == std::string::npos;
    // Longer numbers count as over the limit without being parsed, because std::stoull throws on
    // overflow; 15 digits always fit.
    return digits && (declared.size() > 15 || std::stoull(declared) > limit);
}

} // namespace

// The initialisers after settings_ read the member, as the parameter has been moved from. budget_
// keeps a reference to store for its settle function, so the store must outlive the server.
HallServer::HallServer(HallStore& store, HallServerSettings settings,
                       std::function<void()> onUpload)
    : store_(store), settings_(std::move(settings)), onUpload_(std::move(onUpload)),
      limiter_(settings_.uploadsPerMinute),
      budget_(settings_.framesPerHour,
              [&store](const std::vector<long long>& ids) { return store.replayedFrames(ids); }),
      site_(settings_.webDir), http_(settings_.deadlines, settings_.connections) {
    // Filled in before admin_ and live_ are built from it and before now() can be called.
    if (!settings_.clock) settings_.clock = nowMs;
    // Without a token admin_ stays empty, and then neither the routes, the body allowance nor
    // refuseBeforeBody treat any path as an admin one.
    if (settings_.adminToken)
        admin_.emplace(
            store_, *settings_.adminToken,
            AdminSettings{settings_.uploadsPerMinute, settings_.adminDirectOnly, settings_.backup},
            settings_.clock);
    // live_ works on the very budget_ that uploads are charged to: its mutex makes it impossible
    // to copy.
    live_.emplace(
        store_,
        LiveSettings{settings_.livePerAddress, settings_.frameCap, settings_.framesPerHour,
                     settings_.queueLimit, settings_.blockedNames},
        budget_, limiter_, settings_.clock,
        [this](const httplib::Request& request) { return clientOf(request); },
        [this] { onUpload_(); });
    // Comes last because it registers the routes of admin_ and live_.
    routes();
}

long long HallServer::now() const {
    return settings_.clock();
}

// Gives the key under which limiter_ and budget_ count a client. An upload's ticket is found again
// only under the address it was reserved for, so every step of an upload must use this same key.
// X-Forwarded-For may come on several lines, and all of them are passed on in order.
std::string HallServer::clientOf(const httplib::Request& request) const {
    std::vector<std::string> forwardedFor;
    const std::size_t lines = request.get_header_value_count("X-Forwarded-For");
    for (std::size_t i = 0; i < lines; ++i)
        forwardedFor.push_back(request.get_header_value("X-Forwarded-For", i));
    return clientKey(
        clientAddress(request.remote_addr, forwardedFor, settings_.connections.trustedProxies));
}

// Returns the port actually bound, or -1 on failure; port 0 lets the system choose a free one.
int HallServer::bind(const std::string& host, int port) {
    if (port == 0) return http_.bind_to_any_port(host);
    return http_.bind_to_port(host, port) ? port : -1;
}

// Needs a successful bind first, as it listens on the socket bound there.
bool HallServer::serve() {
    return http_.serve();
}

void HallServer::stop() {
    http_.stop();
}

// True means the response already holds a refusal and the request must go no further; false lets
// it pass. The checks on the request alone come first and those that ask the store last, so that a
// request refused early costs no query.
bool HallServer::refuseBeforeBody(const httplib::Request& request, httplib::Response& response) {
    // No route but the upload and the admin API reads a body; any other
    // request that declares one came without it (the body allowance), and
    // the library must not look for it.
    const bool admin = admin_ && AdminApi::isAdminPath(request.path);
    // An allowance above 0 marks a live route that takes a body. Only its declared length is
    // checked here: it returns before the upload limits below.
    if (const std::size_t live = LiveApi::bodyAllowance(request.method, request.path)) {
        if (!declaresMoreThan(request, live)) return false;
        refuseUnread(response, 413, "the request is too large");
        return true;
    }
    if (!isUpload(request) && !admin) {
        if (!declaresBody(request)) return false;
        refuseUnread(response, 413, "this request takes no body");
        return true;
    }
    // Called from the 100-continue hook and again before routing: the
    // request counts against its limit once.
    if (!GuardedHttpServer::firstCheckOfRequest()) return false;
    const std::string client = clientOf(request);
    // Placed after the once-per-request check, so that the admin API's own refusal also runs only
    // once for a request.
    if (admin) return admin_->refuseBeforeBody(request, response, client);
    // Checked before the limiter, so an upload refused for its size does not count as one of the
    // client's uploads in the minute.
    if (declaresMoreThan(request, kMaxUploadBodyBytes)) {
        refuseUnread(response, 413, "the upload is larger than 2 MiB");
        return true;
    }
    if (!limiter_.allow(client, now())) {
        refuseUnread(response, 429,
                     "more than " + std::to_string(settings_.uploadsPerMinute) +
                         " uploads a minute from your address: try again in a minute",
                     60);
        return true;
    }
    long long queued = 0;
    std::optional<long long> budgetWait;
    // Both calls can throw StoreError: exhausted asks the store for the verdicts of the address's
    // unsettled charges.
    try {
        budgetWait = budget_.exhausted(client, now());
        queued = store_.queuedCount();
    } catch (const StoreError& error) {
        // This hook runs outside the library's exception handling.
        std::fprintf(stderr, "qbhall: %s %s: %s\n", request.method.c_str(), request.path.c_str(),
                     error.what());
        refuseUnread(response, 503, kStoreDownError, kStoreDownRetrySeconds);
        return true;
    }
    // This only catches an address that has used up its budget. Whether this log's frames still
    // fit is known after the body is read, and store() checks that.
    if (budgetWait) {
        refuseUnread(response, 429, budgetText(settings_.framesPerHour, *budgetWait), *budgetWait);
        return true;
    }
    // An early check that saves reading the form; other uploads can fill the queue in the
    // meantime, so addReplay is given the limit again.
    if (queued >= settings_.queueLimit) {
        refuseUnread(response, 503, "too many games wait for verification: try again later", 60);
        return true;
    }
    return false;
}

// Reads the form piece by piece. The first callback runs at the start of each part and picks the
// string to fill, the second appends the data that follows. Either one stops the reading by
// returning false, after setting the flag that says why. Refusals up to that point go through
// refuseUnread, as part of the body may be left; later ones use sendError.
void HallServer::upload(const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader) {
    if (!request.is_multipart_form_data()) {
        refuseUnread(response, 400, "expected a multipart form with the fields name and log");
        return;
    }
    std::optional<std::string> name, log;
    std::optional<std::string>* field = nullptr; // the one being read, if kept
    std::size_t fieldLimit = 0, total = 0;
    bool tooLarge = false, nameTooLong = false, repeated = false;
    const bool read = reader(
        [&](const httplib::MultipartFormData& part) {
            // Reset for each part, or the data of an ignored field would be appended to the field
            // before it.
            field = nullptr;
            std::optional<std::string>* slot = part.name == "name"  ? &name
                                               : part.name == "log" ? &log
                                                                    : nullptr;
            if (!slot) return true; // other fields are ignored
            // A second name or log ends the upload instead of replacing or extending the first.
            if (slot->has_value()) {
                repeated = true;
                return false;
            }
            // An empty string from now on, so that checkUpload can tell a field sent empty from
            // one not sent.
            slot->emplace();
            field = slot;
            fieldLimit = slot == &name ? kMaxNameFieldBytes : kMaxLogBytes;
            return true;
        },
        [&](const char* data, size_t length) {
            // Counts the data of ignored fields too, which fieldLimit does not cover.
            total += length;
            // The assignment sets the flag and its negation is false, which stops the reader.
            if (total > kMaxUploadBodyBytes) return !(tooLarge = true);
            if (!field) return true;
            // Tested before appending, so a field never grows past its limit: a name holding 1000
            // bytes takes 24 more, but not 25.
            if ((*field)->size() + length > fieldLimit) {
                if (field == &name) return !(nameTooLong = true);
                return !(tooLarge = true);
            }
            (*field)->append(data, length);
            return true;
        });
    // The first flag set ends the reading, so at most one is true here. With none set, the reader
    // itself failed, for instance on a malformed form.
    if (!read) {
        if (tooLarge)
            refuseUnread(response, 413, "the log is larger than 2 MiB");
        else if (nameTooLong)
            refuseUnread(response, 400, "the name is longer than 24 characters");
        else if (repeated)
            refuseUnread(response, 400, "the form holds a field twice");
        else
            refuseUnread(response, 400, "the upload could not be read as a multipart form");
        return;
    }
    // A status of 0 means the fields are accepted; any other is the HTTP status to answer with.
    const UploadCheck check = checkUpload(name, log);
    if (check.status != 0) {
        sendError(response, check.status, check.error);
        return;
    }
    if (settings_.blockedNames && settings_.blockedNames->blocks(check.name)) {
        sendError(response, 400, "this hall does not take games under that name");
        return;
    }
    // log is dereferenced here, so checkUpload must have refused a form without one.
    store(request, response, check, *log);
}

// Reserves the frames, adds the replay, then ties the charge to it or takes it back. Every path
// after a successful reserve must end in stored or dropped: a forgotten ticket would weigh on the
// client for an hour with frames that no verdict ever corrects.
void HallServer::store(const httplib::Request& request, httplib::Response& response,
                       const UploadCheck& check, const std::string& log) {
    const std::string client = clientOf(request);
    long long waitSeconds = 0;
    // Charged before the store is asked, so that several uploads of one client in flight at once
    // cannot pass the budget together.
    const std::optional<long long> ticket =
        budget_.reserve(client, check.eventFrames, now(), waitSeconds);
    // Nothing was charged in this case, so there is no ticket to drop.
    if (!ticket) {
        sendError(response, 429, budgetText(settings_.framesPerHour, waitSeconds));
        response.set_header("Retry-After", std::to_string(waitSeconds));
        return;
    }
    AddOutcome added;
    try {
        added = store_.addReplay({check.name, contentHash(log), log, now(), client},
                                 settings_.queueLimit);
    } catch (...) {
        // The charge is taken back before the exception goes on to the handler set in routes(),
        // which answers it.
        budget_.dropped(client, *ticket);
        throw;
    }
    // Links the charge to the replay before onUpload_ is called, so that settle can find its
    // verdict.
    if (added.kind == AddOutcome::Kind::Added)
        budget_.stored(client, *ticket, added.id);
    else
        budget_.dropped(client, *ticket);
    switch (added.kind) {
    case AddOutcome::Kind::Added:
        // 202, as the game is only queued: its verdict comes later and is read at /api/replays/
        // with this id.
        sendJson(response, 202, {{"id", added.id}, {"status", "queued"}});
        onUpload_();
        break;
    case AddOutcome::Kind::Duplicate:
        // A hidden game's number is not given out.
        if (added.hidden)
            sendError(response, 409, "this log was uploaded before");
        else
            sendJson(response, 409, {{"error", "this log was uploaded before"}, {"id", added.id}});
        break;
    // Reached when the queue filled up after refuseBeforeBody had let the request through.
    case AddOutcome::Kind::QueueFull:
        sendError(response, 503, "too many games wait for verification: try again later");
        response.set_header("Retry-After", "60");
        break;
    }
}

void HallServer::siteRoutes() {
    // The pattern takes lower-case letters and dots only, so a name with a slash never gets to
    // hallAsset.
    http_.Get(R"(/hall/([a-z.]+))",
              [](const httplib::Request& request, httplib::Response& response) {
                  const std::shared_ptr<const StaticBody> body = hallAsset(request.matches[1]);
                  if (!body) {
                      response.status = 404;
                      return response.set_content("not found\n", "text/plain");
                  }
                  sendStatic(request, response, body);
              });

    // Sent on to the address with the slash, against which a browser resolves the page's relative
    // links under /play/.
    http_.Get("/play", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/play/", 301);
    });

    // The site's files name this one in X-Quillowbrant-Hall: the site offers
    // uploads only when it finds the header, which a plain static server
    // never sends, so that the site alone never uploads anywhere.
    http_.Get("/play/hall.json", [this](const httplib::Request&, httplib::Response& response) {
        if (!site_.available())
            return sendError(response, 404, "this hall serves no browser build");
        sendJson(response, 200,
                 {{"hall", "quillowbrant"},
                  {"home", "/"},
                  {"upload", "/api/replays"},
                  {"replay", "/api/replays/"},
                  {"watch", "/watch/"},
                  {"live", "/api/live"},
                  {"livePage", "/live/"},
                  {"maxLogBytes", kMaxLogBytes}});
    });

    // Registered after /play/hall.json, because the library takes the first pattern that matches
    // and this one matches that path too. An empty rest, as in /play/ itself, finds the index
    // page.
    http_.Get(R"(/play/(.*))",
              [this](const httplib::Request& request, httplib::Response& response) {
                  const std::shared_ptr<const StaticBody> body = site_.find(request.matches[1]);
                  if (!body) {
                      response.status = 404;
                      return response.set_content(
                          site_.available() ? "not found\n" : "this hall serves no browser build\n",
                          "text/plain");
                  }
                  // A prefix test, so that a type with a charset after it counts as HTML as well.
                  if (body->type.rfind("text/html", 0) == 0)
                      response.set_header("Content-Security-Policy", hallPagePolicy());
                  response.set_header("X-Quillowbrant-Hall", "hall.json");
                  sendStatic(request, response, body);
              });

    http_.Get(
        R"(/live/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Content-Security-Policy", hallPagePolicy());
            // Anything but a number in range leaves id empty, and the store is not asked.
            const std::optional<long long> id = parseCount(request.matches[1], 1, kMaxReplayId);
            const std::optional<LiveGame> game = id ? store_.findLive(*id, now()) : std::nullopt;
            const std::shared_ptr<const StaticBody> index = site_.find("");
            const std::string markup = index ? gameMarkupWith(index->bytes, "").markup : "";
            // Needs both the live game and a build whose index yields the game's markup. If both
            // are missing, the answer speaks of the game.
            if (!game || markup.empty()) {
                response.status = 404;
                return response.set_content(
                    renderMissingGame(game ? "This hall plays no game in the page."
                                           : "The hall has no live game with this number."),
                    "text/html; charset=utf-8");
            }
            response.set_content(renderLivePage(*game, markup), "text/html; charset=utf-8");
        });

    http_.Get(R"(/watch/(.*))", [this](const httplib::Request& request,
                                       httplib::Response& response) {
        response.set_header("Content-Security-Policy", hallPagePolicy());
        const std::optional<long long> id = parseCount(request.matches[1], 1, kMaxReplayId);
        // The public lookup: a hidden game is not there.
        const std::optional<ReplayRecord> replay = id ? store_.findReplay(*id) : std::nullopt;
        const std::shared_ptr<const StaticBody> index = site_.find("");
        const std::string game = index && replay ? gameMarkup(index->bytes, replay->id).markup : "";
        // Stays empty only if the page can be shown. The order of the cases decides which reason
        // is given: without a browser build it is that one, whatever the game's state.
        std::string why;
        if (!index || (game.empty() && replay && replay->status == ReplayStatus::Verified))
            why = "This hall plays no game in the page: download the log from the ranking and "
                  "watch it with the game.";
        else if (!replay)
            why = "The hall has no game with this number.";
        else if (replay->status == ReplayStatus::Rejected)
            why = "This game was not verified, so it is not in the ranking: " +
                  replay->reason.value_or("rejected") + ".";
        else if (replay->status != ReplayStatus::Verified)
            why = "This game has not been verified yet: watch it once it is ranked.";
        if (!why.empty()) {
            response.status = 404;
            return response.set_content(renderMissingGame(why), "text/html; charset=utf-8");
        }
        // An empty why means that replay is set and verified and that game holds markup, so the
        // dereference is valid.
        response.set_content(renderWatchPage(*replay, game), "text/html; charset=utf-8");
    });
}

void HallServer::routes() {
    // The connection loop reads a body only for the routes that read one;
    // any other request's goes to its handler unread, to be refused.
    http_.setBodyAllowance([this](const RequestFraming& request) -> std::size_t {
        // The upload, admin and live cases mirror those in refuseBeforeBody. A new route that
        // reads a body needs its case in both, or it gets the request's head alone or is refused.
        if (request.method == "POST" && request.path == "/api/replays") return kMaxUploadBodyBytes;
        if (admin_ && AdminApi::isAdminPath(request.path)) return AdminApi::kMaxBodyBytes;
        return LiveApi::bodyAllowance(request.method, request.path);
    });
    http_.set_payload_max_length(kMaxUploadBodyBytes);
    http_.set_read_timeout(10, 0);
    http_.set_write_timeout(10, 0);
    // The library announces this count and the timeout below to clients in its Keep-Alive header,
    // so both come from the deadlines given to the connection loop. The timeout is in whole
    // seconds: 5500 ms becomes 5.
    http_.set_keep_alive_max_count(settings_.deadlines.requestsPerConnection);
    http_.set_keep_alive_timeout(settings_.deadlines.idle.count() / 1000);
    http_.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"},
                               {"Cache-Control", "no-store"}});

    // Runs only for requests with Expect: 100-continue. Returning 100 lets the request go on; any
    // other status ends it with the refusal in the response.
    http_.set_expect_100_continue_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return refuseBeforeBody(request, response) ? response.status : 100;
        });
    // Runs for every request, so those without an Expect header are checked here for the first
    // time.
    http_.set_pre_routing_handler([this](const httplib::Request& request,
                                         httplib::Response& response) {
        return refuseBeforeBody(request, response) ? httplib::Server::HandlerResponse::Handled
                                                   : httplib::Server::HandlerResponse::Unhandled;
    });

    // Taking a ContentReader makes the library pass the body on in pieces instead of collecting it
    // first, so upload() can stop at its own limits.
    http_.Post("/api/replays",
               [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) { upload(request, response, reader); });

    http_.Get(R"(/api/replays/(\d+))", [this](const httplib::Request& request,
                                              httplib::Response& response) {
        // The pattern admits digits of any length; parseCount sets the range, and a number outside
        // it gets the same 404 as an unknown one.
        const std::optional<long long> id = parseCount(request.matches[1], 1, kMaxReplayId);
        const std::optional<ReplayRecord> replay = id ? store_.findReplay(*id) : std::nullopt;
        if (!replay) return sendError(response, 404, "no such replay");
        sendJson(response, 200, replayJson(*replay));
    });

    http_.Get("/api/scores", [this](const httplib::Request& request, httplib::Response& response) {
        // Both start with their defaults and become empty only when a parameter is given but not
        // valid: limit=101 is answered 400, a missing limit means 20.
        std::optional<long long> limit = kPageSize, offset = 0;
        if (request.has_param("limit"))
            limit = parseCount(request.get_param_value("limit"), 1, 100);
        if (!limit) return sendError(response, 400, "limit must be a whole number from 1 to 100");
        if (request.has_param("offset"))
            offset = parseCount(request.get_param_value("offset"), 0, kMaxReplayId);
        if (!offset) return sendError(response, 400, "offset must be a whole number from 0");
        const ScorePage page = store_.scores(*limit, *offset);
        // Made an array explicitly, so that an empty ranking is sent as [] and not as null.
        json scores = json::array();
        for (const RankedReplay& entry : page.scores)
            scores.push_back({{"rank", entry.rank},
                              {"id", entry.id},
                              {"name", entry.name},
                              {"score", entry.score},
                              {"frames", entry.frames},
                              {"submitted", isoUtc(entry.submittedMs)},
                              {"live", entry.playedLive}});
        sendJson(response, 200, {{"scores", scores}, {"total", page.total}});
    });

    http_.Get(R"(/replays/(\d+)\.log)", [this](const httplib::Request& request,
                                               httplib::Response& response) {
        const std::optional<long long> id = parseCount(request.matches[1], 1, kMaxReplayId);
        const std::optional<std::string> log = id ? store_.verifiedLog(*id) : std::nullopt;
        if (!log) {
            response.status = 404;
            response.set_content("no verified game with this number\n", "text/plain");
            return;
        }
        // Built from the parsed number and not from the path's text, so nothing the client wrote
        // gets into the header.
        response.set_header("Content-Disposition", "attachment; filename=\"quillowbrant-" +
                                                       std::to_string(*id) + ".log\"");
        response.set_content(*log, "text/plain");
    });

    http_.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
        long long offset = 0;
        // A bad offset shows the first page here, where /api/scores answers 400.
        if (request.has_param("offset"))
            offset = parseCount(request.get_param_value("offset"), 0, kMaxReplayId).value_or(0);
        const ScorePage page = store_.scores(kPageSize, offset);
        response.set_header("Content-Security-Policy", hallPagePolicy());
        // Without a browser build no live game could be shown in a page, so the store is not asked
        // for any.
        const std::vector<LiveGame> live =
            site_.available() ? store_.liveNow(now()) : std::vector<LiveGame>();
        response.set_content(renderHallPage(page, offset, kPageSize, site_.available(), live),
                             "text/html; charset=utf-8");
    });
    siteRoutes();

    http_.Get("/api/stats", [this](const httplib::Request&, httplib::Response& response) {
        const HallStats stats = store_.stats(now());
        // Empty when the store has no median to give; it is then sent as null, so that it cannot
        // be mistaken for 0 seconds.
        const std::optional<double>& median = stats.medianVerifySecondsLastHour;
        sendJson(response, 200,
                 {{"queued", stats.queued},
                  {"verifying", stats.verifying},
                  {"verified", stats.verified},
                  {"rejected", stats.rejected},
                  {"median_verify_seconds_last_hour", median ? json(*median) : json(nullptr)}});
    });

    if (admin_) admin_->addRoutes(http_);
    live_->addRoutes(http_);

    // Does not touch the store, so it answers "ok" even while the database is down: it tells only
    // that the server handles requests.
    http_.Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });

    // Answers the library makes itself (404, 405, 413, 400) get a body too.
    http_.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        // The library also calls this for error answers of the routes above; those that already
        // have a body keep it.
        if (!response.body.empty()) return;
        const std::string what = errorText(response.status);
        // API clients get their errors as JSON, other paths as plain text; the exception handler
        // below makes the same split.
        if (request.path.rfind("/api/", 0) == 0)
            sendError(response, response.status, what);
        else
            response.set_content(what + "\n", "text/plain");
    });
    // The exception's own text goes to standard error only; the client gets a general message.
    http_.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown";
            bool storeDown = false;
            // An exception_ptr can only be examined by throwing it again. StoreError is caught
            // ahead of std::exception to be told apart from other failures, and the last catch
            // keeps an exception of any other type from leaving this handler, with what still
            // "unknown".
            try {
                std::rethrow_exception(error);
            } catch (const StoreError& caught) {
                what = caught.what();
                storeDown = true;
            } catch (const std::exception& caught) {
                what = caught.what();
            } catch (...) {
            }
            std::fprintf(stderr, "qbhall: %s %s: %s\n", request.method.c_str(),
                         request.path.c_str(), what.c_str());
            const std::string message =
                storeDown ? kStoreDownError : "the server failed on this request";
            // A store that cannot be reached is passing trouble, so it gets 503 and, below, a
            // Retry-After of 5 seconds; any other failure is 500 without one.
            const int status = storeDown ? 503 : 500;
            if (request.path.rfind("/api/", 0) == 0) {
                sendError(response, status, message);
            } else {
                response.status = status;
                response.set_content(message + "\n", "text/plain; charset=utf-8");
            }
            if (storeDown)
                response.set_header("Retry-After", std::to_string(kStoreDownRetrySeconds));
        });
}
