// SPDX-License-Identifier: MIT
#include "workers/LiveVerification.h"

#include "app/LiveReplayFeed.h"
#include "app/ReplayVerification.h"
#include "live/LiveStream.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

// Runs both ends of a live check's line protocol. The parent half writes the stream so far to a
// scratch log, starts a child on it, sends later events through feed, gathers progress through
// poll and closes with finish. The child half, runVerifyLive, parses those lines in readStep and
// prints JSON back. A failed start is kept in fault_, which feed, poll and finish test first,
// since child_ is null when the scratch folder could not be made.
LiveVerification::LiveVerification(const fs::path& exe, const fs::path& dataDir,
                                   const VerifyLimits& limits, const LiveHeader& header,
                                   const std::vector<LiveEvent>& events, long long completeTo)
    : limits_(limits) {
    scratch_ = makeScratchWith(liveLogText(header, 0, events));
    if (scratch_.empty()) {
        fault_ = "cannot write a scratch folder under $TMPDIR";
        return;
    }
    std::vector<std::string> args =
        verifierArguments(exe, "--verify-live", scratch_ / "replay.log", dataDir, limits);
    args.insert(args.end(), {"--complete-to", std::to_string(completeTo), "--last-event",
                             std::to_string(events.empty() ? 0 : events.back().frame)});
    child_ = std::make_unique<VerifierProcess>(args, scratch_, true);
    fault_ = child_->fault();
}

LiveVerification::~LiveVerification() {
    child_.reset(); // kills a child still running before its folder goes
    if (!scratch_.empty()) {
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }
}

// One event at frame 120 with code 5 and kind 1, complete to 130, goes out as "e 120 5 1" and then
// "h 130". The "h" line must come last, because readStep hands its step over on meeting one.
bool LiveVerification::feed(const std::vector<LiveEvent>& events, long long completeTo) {
    if (!fault_.empty()) return false;
    std::string lines;
    for (const LiveEvent& event : events)
        lines += "e " + std::to_string(event.frame) + " " + std::to_string(event.code) + " " +
                 std::to_string(event.kind) + "\n";
    lines += "h " + std::to_string(completeTo) + "\n";
    return child_->send(lines);
}

bool LiveVerification::poll(int waitMs) {
    if (!fault_.empty()) return false;
    const bool open = child_->read(waitMs);
    takeLines();
    return open;
}

// Keeps the newest report and passes over lines that lack the two numbers. A verdict that comes
// early has no "checked" and leaves progress_ alone, but nextLine has remembered it for
// awaitVerdict.
void LiveVerification::takeLines() {
    while (const std::optional<std::string> line = child_->nextLine()) {
        const nlohmann::json report = nlohmann::json::parse(*line, nullptr, false);
        if (report.is_object() && report.contains("checked") && report["checked"].is_number() &&
            report.contains("score") && report["score"].is_number())
            progress_ =
                LiveProgress{report["checked"].get<long long>(), report["score"].get<long long>()};
    }
}

VerifyRun LiveVerification::finish(long long logScore, const std::atomic<bool>& cancel,
                                   const std::function<bool()>& keepOn) {
    VerifyRun run;
    if (!fault_.empty()) {
        run.fault = fault_;
        return run;
    }
    // The result of send is not needed: if the child is gone, awaitVerdict finds its output closed
    // and judges how it ended.
    child_->send("end " + std::to_string(logScore) + "\n");
    return child_->awaitVerdict(
        limits_, std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.wallMs),
        cancel, keepOn);
}

namespace {
// Options stand in pairs from argv[1], the mode and its log being the first. A missing option, a
// negative value or trailing text such as "12x" gives -1, which runVerifyLive refuses.
long long optionNumber(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], name) == 0) {
            char* end = nullptr;
            const long long value = std::strtoll(argv[i + 1], &end, 10);
            return end != argv[i + 1] && *end == '\0' && value >= 0 ? value : -1;
        }
    return -1;
}

// One step of the stream from standard input; false when the input is gone
// or holds a line this mode does not know.
bool readStep(LiveFeedStep& step) {
    // The %c ending each pattern must catch the newline, so a line with extra text, or one too
    // long for this buffer, cuts the stream.
    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        long long frame = 0, code = 0, kind = 0;
        char end = 0;
        if (std::sscanf(line, "e %lld %lld %lld%c", &frame, &code, &kind, &end) == 4 &&
            end == '\n' && code >= 0 && code < 1024 && kind >= 0 && kind < 16) {
            step.events.push_back({frame, static_cast<int>(code), static_cast<int>(kind)});
        } else if (std::sscanf(line, "h %lld%c", &frame, &end) == 2 && end == '\n') {
            step.completeTo = frame;
            return true;
        } else if (std::sscanf(line, "end %lld%c", &frame, &end) == 2 && end == '\n' &&
                   frame >= 0 && frame <= 0x7fffffff) {
            step.end = true;
            step.logScore = static_cast<int>(frame);
            return true;
        } else {
            return false;
        }
    }
    return false;
}
} // namespace

int runVerifyLive(int argc, char** argv) {
    const long long completeTo = optionNumber(argc, argv, "--complete-to");
    const long long lastEvent = optionNumber(argc, argv, "--last-event");
    VerifierChildSetUp setUp = setUpVerifierChild(argc, argv, "--verify-live");
    if (setUp.status != 0) return setUp.status;
    if (completeTo < 1 || lastEvent < 0) {
        std::fprintf(stderr, "qbhall --verify-live: incomplete command line\n");
        return 2;
    }
    std::FILE* out = setUp.verdictOut;
    LiveReplayFeed feed(completeTo, lastEvent, readStep, [out](long long frames, int score) {
        std::fprintf(out, "{\"checked\": %lld, \"score\": %d}\n", frames, score);
        // Without the flush the line would sit in stdio's buffer while the replay waits for input,
        // and the parent would see no progress.
        std::fflush(out);
    });
    const ReplayVerdict verdict = verifyReplayLog(argv[2], setUp.data, setUp.frameCap, &feed);
    printVerdict(out, verdict);
    // The verdict may still be buffered until this close. If writing it fails, status 3 makes
    // awaitVerdict report a fault instead of a rejected log.
    return std::fclose(out) == 0 ? 0 : 3;
}
