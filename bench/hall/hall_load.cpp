// SPDX-License-Identifier: MIT
// qbhall_load: a load run against a running hall of fame, for
// bench/hall_load.sh. UPLOADERS clients upload every log of a folder (each
// log once, shared out between them) while READERS clients fetch the page
// "/" and "/api/scores" in turn without pause, until every accepted upload
// has its verdict or the time runs out (with --read-pause MS, each reader
// waits that long between its requests, as people reading the page do). A
// third thread reads /api/stats
// every 100 ms to know when the verifiers are saturated (games wait in the
// queue) and when the run is over.
//
//   qbhall_load URL LOGDIR [--uploaders N] [--readers N] [--seconds S] [--read-pause MS]
//
// URL must be a loopback address (http://127.0.0.1:PORT). An upload
// answered 429 or 503, or not answered, is sent again after 50 ms; 202 and
// 409 (the same log stored before, by an upload whose answer was lost) both
// mean stored. At the end every stored upload is looked up: one that has no
// verdict is counted lost. Prints a readable report and one JSON line
// ("result: {...}") for the script; exit status 0 when nothing was lost and
// the run finished in time.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {
// Drives the service from three kinds of threads that share one Run. Uploaders draw log indexes
// from an atomic counter, readers time their requests, and one watcher polls the statistics, tells
// the readers whether games are queued and ends the run. Uploaders and readers collect results in
// local variables and merge them under the mutex when they finish. main therefore has to join the
// threads before it looks up the stored ids and builds the report.
struct Options {
    std::string host;
    int port = 0;
    fs::path logDir;
    int uploaders = 20;
    int readers = 20;
    double seconds = 600;
    int readPauseMs = 0;
};

bool parseUrl(const std::string& url, std::string& host, int& port) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return false;
    std::string rest = url.substr(prefix.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(rest);
    host = "127.0.0.1";
    return port > 0 && port < 65536;
}

// Returns an empty string on success and otherwise the message to print, so the caller tests for
// emptiness. The options after the two fixed arguments are read as name and value pairs, in any
// order; a repeated option keeps its last value.
std::string parseOptions(int argc, char** argv, Options& options) {
    if (argc < 3)
        return "usage: qbhall_load URL LOGDIR [--uploaders N] [--readers N] [--seconds S] "
               "[--read-pause MS]";
    if (!parseUrl(argv[1], options.host, options.port))
        return "the URL must be http://127.0.0.1:PORT (loopback only)";
    options.logDir = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double value = std::atof(argv[i + 1]);
        // atof gives 0 for text that does not start with a number, so refusing zero also catches a
        // word in place of a count. Only --read-pause may be zero, which means no wait between
        // requests.
        if (value < 0 || (value == 0 && name != "--read-pause"))
            return name + " takes a positive number";
        if (name == "--uploaders")
            options.uploaders = static_cast<int>(value);
        else if (name == "--readers")
            options.readers = static_cast<int>(value);
        else if (name == "--seconds")
            options.seconds = value;
        else if (name == "--read-pause")
            options.readPauseMs = static_cast<int>(value);
        else
            return "unknown option " + name;
    }
    return "";
}

// Returns one pair per log: the file name without its extension, which is later sent as the "name"
// field, and the complete bytes of the file. Everything is loaded up front so that disk reads
// don't slow the uploaders during the run.
std::vector<std::pair<std::string, std::string>> readLogs(const fs::path& dir) {
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".log") paths.push_back(entry.path());
    // A directory iterator promises no order; sorting makes every run hand out the same logs in
    // the same sequence.
    std::sort(paths.begin(), paths.end());
    std::vector<std::pair<std::string, std::string>> logs;
    for (const fs::path& path : paths) {
        // Binary mode keeps the bytes exactly as stored, with no newline translation on platforms
        // that do it.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        logs.emplace_back(path.stem().string(), bytes.str());
    }
    return logs;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Picks the sample nearest to the wanted rank, without interpolating. With 5 values and fraction
// 0.99, 0.99 * 4 + 0.5 is 4.46, so index 4, the largest, is taken. The vector is passed by value
// because sorting must not reorder the caller's samples. No samples give 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Shared between the threads of one run.
struct Run {
    // Filled in by main before any thread starts, as are the logs and the deadline, and only read
    // afterwards, so the threads use them without a lock.
    Options options;
    std::vector<std::pair<std::string, std::string>> logs;
    Clock::time_point start = Clock::now();
    Clock::time_point deadline;
    // Index of the next log to hand out. It runs past the end of logs, because each uploader takes
    // one index too many before it stops.
    std::atomic<std::size_t> nextLog{0};
    // Counts uploaders that have not yet merged their results. The watcher can't declare the run
    // complete before it reaches zero.
    std::atomic<int> uploadersLeft{0};
    std::atomic<bool> saturated{false}; // games wait in the queue
    std::atomic<bool> over{false};
    // Guards the ids, counters and samples that uploaders and readers merge. saturatedMs and
    // peakQueued are written by the watcher alone, outside the lock, and main reads them after
    // joining it.
    std::mutex mutex;
    std::vector<long long> storedIds;
    long long retries = 0;
    long long refused = 0; // answered with anything but 202, 409, 429 or 503
    double lastUploadMs = 0;
    std::vector<double> pageMs, scoresMs; // while saturated
    std::vector<double> allPageMs;        // the whole run
    long long readFailures = 0;
    double saturatedMs = 0;
    // Stays 0 unless the watcher saw every verdict arrive; main takes a value above 0 as the sign
    // that the run finished in time.
    double verdictsDoneMs = 0;
    long long peakQueued = 0;
};

// Each thread makes its own client, so connections are kept alive per thread and requests don't
// wait for one another inside a shared client. The timeouts bound how long a silent server can
// hold a thread, which matters because main joins them all.
httplib::Client client(const Run& run) {
    httplib::Client client(run.options.host, run.options.port);
    client.set_keep_alive(true);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(30, 0);
    return client;
}

// Body of one uploader thread. It takes logs until none are left and stays with each one until it
// is stored, refused or out of time.
void uploadAll(Run& run) {
    httplib::Client http = client(run);
    long long retries = 0, refused = 0;
    std::vector<long long> ids;
    // The atomic increment gives every index to exactly one uploader, so no log is shared between
    // two threads.
    for (std::size_t index; (index = run.nextLog++) < run.logs.size();) {
        const auto& [name, log] = run.logs[index];
        const httplib::MultipartFormDataItems form = {{"name", name, "", ""},
                                                      {"log", log, "LASTPLAY.log", "text/plain"}};
        // Once the deadline has passed this loop no longer runs, so the remaining indexes are
        // drawn quickly without sending anything. Those logs never enter ids, and main counts them
        // as lost.
        while (Clock::now() < run.deadline) {
            const httplib::Result answer = http.Post("/api/replays", form);
            // No answer at all becomes status 0, which the tests below treat like 429 and 503:
            // wait and send again.
            const int status = answer ? answer->status : 0;
            if (status == 202 || status == 409) {
                // Both answers must carry an "id". For 409 this recovers the id of a log whose
                // first answer never arrived, so it still gets looked up at the end.
                ids.push_back(json::parse(answer->body).at("id").get<long long>());
                break;
            }
            // Any other status is final for this log: sending the same bytes again is not tried,
            // and the answer is printed for diagnosis.
            if (status != 0 && status != 429 && status != 503) {
                std::fprintf(stderr, "qbhall_load: %s answered %d: %s\n", name.c_str(), status,
                             answer->body.c_str());
                ++refused;
                break;
            }
            ++retries;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Merging once at the end keeps the uploaders from contending for the lock between requests.
    std::lock_guard<std::mutex> hold(run.mutex);
    run.storedIds.insert(run.storedIds.end(), ids.begin(), ids.end());
    run.retries += retries;
    run.refused += refused;
    // The maximum over all uploaders is the moment the last one finished, which the upload rate is
    // based on.
    run.lastUploadMs = std::max(run.lastUploadMs, msSince(run.start));
    // Has to come after the ids are merged and while the lock is held: a watcher that sees zero
    // under the same lock then also sees every stored id.
    --run.uploadersLeft;
}

// Body of one reader thread. Starting at its own number, it alternates between the two addresses,
// so reader 0 begins with the page and reader 1 with the scores, and the load is mixed from the
// first request.
void readPages(Run& run, int which) {
    httplib::Client http = client(run);
    std::vector<double> page, scores, all;
    long long failures = 0;
    for (int i = which; !run.over; ++i) {
        const bool isPage = i % 2 == 0;
        // Read before the request is sent, so a sample is classed by the queue's state at sending,
        // even if that changes while the answer is under way.
        const bool saturated = run.saturated;
        const Clock::time_point sent = Clock::now();
        const httplib::Result answer = http.Get(isPage ? "/" : "/api/scores");
        const double ms = msSince(sent);
        // A failed read is counted but leaves no time sample, so timeouts and error answers don't
        // distort the percentiles.
        if (!answer || answer->status != 200) {
            ++failures;
            continue;
        }
        all.push_back(ms);
        if (saturated) (isPage ? page : scores).push_back(ms);
        if (run.options.readPauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(run.options.readPauseMs));
    }
    std::lock_guard<std::mutex> hold(run.mutex);
    run.pageMs.insert(run.pageMs.end(), page.begin(), page.end());
    run.scoresMs.insert(run.scoresMs.end(), scores.begin(), scores.end());
    run.allPageMs.insert(run.allPageMs.end(), all.begin(), all.end());
    run.readFailures += failures;
}

// Watches the queue until every stored upload has its verdict.
void watchStats(Run& run) {
    // The watcher's own connection; its polls are not among the timed reads.
    httplib::Client http = client(run);
    Clock::time_point lastTick = Clock::now();
    while (Clock::now() < run.deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const httplib::Result answer = http.Get("/api/stats");
        const Clock::time_point now = Clock::now();
        // Measures the real interval since the previous poll, request time included, instead of
        // assuming 100 ms.
        const double tickMs = std::chrono::duration<double, std::milli>(now - lastTick).count();
        // Advanced before the answer is checked, so the interval of a failed poll is left out of
        // the saturated time and not added to the next one.
        lastTick = now;
        if (!answer || answer->status != 200) continue;
        const json stats = json::parse(answer->body);
        const long long queued = stats.at("queued").get<long long>();
        const long long finished =
            stats.at("verified").get<long long>() + stats.at("rejected").get<long long>();
        // Charges the interval that has just ended to the state found by the previous poll, so
        // this must precede the update of the flag. If one poll sees 5 queued and the next, 105 ms
        // later, sees 0, those 105 ms count as saturated.
        if (run.saturated) run.saturatedMs += tickMs;
        run.saturated = queued > 0;
        run.peakQueued = std::max(run.peakQueued, queued);
        // The lock makes the uploader count and the list of ids one consistent view; storedIds may
        // still be growing until the count is zero.
        std::lock_guard<std::mutex> hold(run.mutex);
        // Needs all four conditions: an empty queue alone also occurs while uploads are still
        // coming in, and a game being verified is no longer queued but has no verdict yet.
        if (run.uploadersLeft == 0 && finished >= static_cast<long long>(run.storedIds.size()) &&
            stats.at("verifying").get<long long>() == 0 && queued == 0) {
            run.verdictsDoneMs = msSince(run.start);
            break;
        }
    }
    // Set on both ways out, completion and deadline; the readers loop until they see it.
    run.over = true;
}

// Runs after all threads are joined, so it reads storedIds without the lock. An unanswered lookup,
// or one without a final status, counts as lost.
long long countLost(Run& run) {
    httplib::Client http = client(run);
    long long lost = 0;
    for (const long long id : run.storedIds) {
        const httplib::Result answer = http.Get("/api/replays/" + std::to_string(id));
        const std::string status =
            answer && answer->status == 200 ? json::parse(answer->body).value("status", "") : "";
        if (status != "verified" && status != "rejected") ++lost;
    }
    return lost;
}
} // namespace

int main(int argc, char** argv) {
    Run run;
    // Bad arguments and an empty folder end with status 2, which keeps them apart from status 1
    // for a run that lost logs or ran out of time.
    if (const std::string wrong = parseOptions(argc, argv, run.options); !wrong.empty()) {
        std::fprintf(stderr, "qbhall_load: %s\n", wrong.c_str());
        return 2;
    }
    run.logs = readLogs(run.options.logDir);
    if (run.logs.empty()) {
        std::fprintf(stderr, "qbhall_load: no .log files in %s\n", run.options.logDir.c_str());
        return 2;
    }
    // Restarted here so that loading the logs is not counted in the run's times.
    run.start = Clock::now();
    // The multiplication is done in floating point before the cast, so fractions survive: 0.5
    // seconds become 500 ms.
    run.deadline =
        run.start + std::chrono::milliseconds(static_cast<long long>(run.options.seconds * 1000));
    // Must be set before the watcher starts, which would otherwise read zero as all uploads done.
    run.uploadersLeft = run.options.uploaders;

    std::vector<std::thread> threads;
    for (int i = 0; i < run.options.uploaders; ++i) threads.emplace_back(uploadAll, std::ref(run));
    for (int i = 0; i < run.options.readers; ++i) threads.emplace_back(readPages, std::ref(run), i);
    std::thread watcher(watchStats, std::ref(run));
    // Joined first because the watcher ends the run: the readers stop only after it has set the
    // flag.
    watcher.join();
    for (std::thread& thread : threads) thread.join();

    const long long stored = static_cast<long long>(run.storedIds.size());
    // Adds stored uploads without a verdict to logs that were never stored. With 1000 logs, 990
    // stored and 2 of those undecided, 2 + 10 gives 12. Refused logs are therefore included.
    const long long lost = countLost(run) + (static_cast<long long>(run.logs.size()) - stored);
    const bool finished = run.verdictsDoneMs > 0;
    // The same figures feed the readable report and the JSON line. An unfinished run is marked by
    // verify_seconds of -1 and a verification rate of 0.
    const json result = {
        {"logs", run.logs.size()},
        {"stored", stored},
        {"lost", lost},
        {"refused", run.refused},
        {"upload_retries", run.retries},
        {"uploads_per_second", stored / (run.lastUploadMs / 1000.0)},
        {"upload_seconds", run.lastUploadMs / 1000.0},
        {"verify_seconds", finished ? run.verdictsDoneMs / 1000.0 : -1.0},
        {"verifications_per_second", finished ? stored / (run.verdictsDoneMs / 1000.0) : 0.0},
        {"peak_queued", run.peakQueued},
        {"saturated_seconds", run.saturatedMs / 1000.0},
        {"page_requests_saturated", run.pageMs.size()},
        {"page_p50_ms", percentile(run.pageMs, 0.50)},
        {"page_p99_ms", percentile(run.pageMs, 0.99)},
        {"scores_requests_saturated", run.scoresMs.size()},
        {"scores_p50_ms", percentile(run.scoresMs, 0.50)},
        {"scores_p99_ms", percentile(run.scoresMs, 0.99)},
        {"all_reads", run.allPageMs.size()},
        {"reads_per_second",
         static_cast<double>(run.allPageMs.size()) / (std::max(run.verdictsDoneMs, 1.0) / 1000.0)},
        {"all_reads_p99_ms", percentile(run.allPageMs, 0.99)},
        {"read_failures", run.readFailures},
    };
    std::printf("%lld of %zu logs stored in %.1f s (%.0f uploads/s, %lld retries, %lld refused)\n",
                stored, run.logs.size(), run.lastUploadMs / 1000.0,
                result["uploads_per_second"].get<double>(), run.retries, run.refused);
    if (finished)
        std::printf("every verdict written after %.1f s: %.1f verifications/s\n",
                    run.verdictsDoneMs / 1000.0, result["verifications_per_second"].get<double>());
    else
        std::printf("the verdicts did not all arrive within %.0f s\n", run.options.seconds);
    std::printf("while games waited (%.1f s): page p50 %.1f ms p99 %.1f ms (%zu), scores p50 "
                "%.1f ms p99 %.1f ms (%zu); %lld failed reads\n",
                run.saturatedMs / 1000.0, result["page_p50_ms"].get<double>(),
                result["page_p99_ms"].get<double>(), run.pageMs.size(),
                result["scores_p50_ms"].get<double>(), result["scores_p99_ms"].get<double>(),
                run.scoresMs.size(), run.readFailures);
    std::printf("lost: %lld\nresult: %s\n", lost, result.dump().c_str());
    return lost == 0 && finished ? 0 : 1;
}
