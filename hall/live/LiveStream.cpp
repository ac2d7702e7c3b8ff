// SPDX-License-Identifier: MIT
#include "live/LiveStream.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

namespace {
using json = nlohmann::json;

// The order of the list means nothing. Membership is what counts, and checkLiveEvents refuses a
// batch that holds a code outside it.
constexpr long long kButtonCodes[] = {84, 85, 82, 83, 26, 24, 3};
constexpr long long kKeyDown = 1, kKeyUp = 2;
constexpr long long kLogVersion = 60513;

bool isButton(long long code) {
    return std::find(std::begin(kButtonCodes), std::end(kButtonCodes), code) !=
           std::end(kButtonCodes);
}

// A fraction, a string or null gives nothing, and 3.0 counts as a fraction here, so callers refuse
// such a value instead of rounding it.
std::optional<long long> wholeNumber(const json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_unsigned() &&
        value.get<unsigned long long>() <
            static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return static_cast<long long>(value.get<unsigned long long>());
    return std::nullopt;
}

// Whole items between commas are compared, so code 3 is not found in "83,84" as a plain substring
// search would find it. An empty list holds no code.
bool hasCode(const std::string& codes, long long code) {
    std::istringstream in(codes);
    std::string item;
    while (std::getline(in, item, ','))
        if (item == std::to_string(code)) return true;
    return false;
}

// The append keeps its defaults, so a caller must look at reason before using it.
LiveBatchCheck refused(std::string reason) {
    LiveBatchCheck check;
    check.reason = std::move(reason);
    return check;
}

// One line of the log: the number and where the text after it starts.
bool readLine(const std::string& log, std::size_t& at, std::string& line) {
    if (at >= log.size()) return false;
    const std::size_t end = log.find('\n', at);
    // On failure at and line keep their values. A log cut off in the middle of a line therefore
    // fails here instead of passing with a shortened number.
    if (end == std::string::npos) return false; // the game ends every line
    line = log.substr(at, end - at);
    at = end + 1;
    return true;
}
} // namespace

// Walks the batch once, carrying the last event's frame and the codes seen in that frame. Both
// start from the stored tail of the game and end up in the append, ready for the next batch. The
// first broken rule ends the walk, and game itself is not changed.
LiveBatchCheck checkLiveEvents(const LiveGame& game, std::vector<LiveEvent> events,
                               long long frames, long long frameCap) {
    if (frames < game.frames) return refused("the stream's frames went backwards");
    if (frames > frameCap)
        return refused("the game is longer than the hall's " + std::to_string(frameCap) +
                       " frames");
    // A stream without events still gets lastFrame 0 from the max below, so eventCount has to tell
    // whether that 0 belongs to a real event.
    long long lastFrame = game.eventCount > 0 ? game.lastFrame : -1;
    std::string lastCodes = game.eventCount > 0 ? game.lastCodes : "";
    for (const LiveEvent& event : events) {
        if (!isButton(event.code)) return refused("the stream names an unknown button");
        if (event.kind != kKeyDown && event.kind != kKeyUp)
            return refused("the stream holds an unknown kind of event");
        // With game.frames at 120 and a batch complete to 180, frames 120 to 179 pass: 119 is
        // refused here and 180 by the next check. Equal frames in a row are allowed, since several
        // buttons may change in one frame.
        if (event.frame < game.frames || event.frame < lastFrame)
            return refused("the stream's frames went backwards");
        if (event.frame >= frames)
            return refused("an event lies past the frame the stream says it is complete to");
        // A new frame starts an empty list of codes. Codes 84 and 85 at frame 130 leave "84,85";
        // another 84 at frame 130 is refused, whether it is a press or a release.
        if (event.frame != lastFrame) {
            lastFrame = event.frame;
            lastCodes.clear();
        } else if (hasCode(lastCodes, event.code)) {
            return refused("the stream holds more events than its frames allow");
        }
        lastCodes += (lastCodes.empty() ? "" : ",") + std::to_string(event.code);
    }
    LiveBatchCheck check;
    check.append.frames = frames;
    // Turns the -1 of a stream that still has no event into 0.
    check.append.lastFrame = std::max(lastFrame, 0LL);
    check.append.lastCodes = lastCodes;
    check.append.events = std::move(events);
    return check;
}

// Checks the shape first, then turns the JSON into events for checkLiveEvents, and reads the
// optional score last. A bad score refuses the whole batch, even when its events passed.
LiveBatchCheck checkLiveBatch(const LiveGame& game, const json& body, long long frameCap) {
    // The order matters: body is const, and operator[] on a const JSON object requires the key to
    // exist, so contains comes before each lookup.
    if (!body.is_object() || !body.contains("events") || !body["events"].is_array() ||
        !body.contains("frames"))
        return refused("a batch of the stream is {\"events\": [[frame, code, kind], ...], "
                       "\"frames\": F}");
    const std::optional<long long> frames = wholeNumber(body["frames"]);
    if (!frames || *frames < 0) return refused("the stream's frames are not a whole number");
    // Tested before the loop, so an oversized batch costs no parsing. Exactly kMaxBatchEvents
    // events still pass.
    if (body["events"].size() > kMaxBatchEvents)
        return refused("the stream holds more events than its frames allow");
    std::vector<LiveEvent> events;
    for (const json& item : body["events"]) {
        if (!item.is_array() || item.size() != 3)
            return refused("an event of the stream is not [frame, code, kind]");
        const std::optional<long long> frame = wholeNumber(item[0]), code = wholeNumber(item[1]),
                                       kind = wholeNumber(item[2]);
        if (!frame || !code || !kind)
            return refused("an event of the stream is not [frame, code, kind]");
        events.push_back({*frame, *code, *kind});
    }
    LiveBatchCheck check = checkLiveEvents(game, std::move(events), *frames, frameCap);
    if (!check.reason.empty()) return check;
    if (body.contains("score") && !body["score"].is_null()) {
        const std::optional<long long> score = wholeNumber(body["score"]);
        if (!score || *score < 0) return refused("the score is not a whole number");
        check.append.score = score;
    }
    return check;
}

// Writes seven header lines, then one line per event. Frames 10, 10 and 25 become the gaps 10, 0
// and 15, the first counted from frame 0. checkFinalLog compares this text byte for byte, so a
// changed space or label here would make it refuse real logs.
std::string liveLogText(const LiveHeader& header, long long score,
                        const std::vector<LiveEvent>& events) {
    // The game's own formats: "%8d" pads the version to eight places.
    char line[96];
    std::string text;
    std::snprintf(line, sizeof line, "quillowbrant. KeyLog Ver. %8lld\n", header.version);
    text += line;
    // Three numbers of at most 20 characters, with their labels and newlines, make 84 characters,
    // which fits line. A longer label needs a new count, because snprintf cuts the text silently.
    std::snprintf(line, sizeof line, "length: %zu\nscore: %lld\nseed: %lld\n", events.size(), score,
                  header.seed);
    text += line;
    std::snprintf(line, sizeof line, "level: %lld\ntype: %lld\nversion: %8lld\n", header.level,
                  header.type, header.version);
    text += line;
    long long previous = 0;
    for (const LiveEvent& event : events) {
        std::snprintf(line, sizeof line, "%lld, %lld, %lld\n", event.frame - previous, event.code,
                      event.kind);
        text += line;
        previous = event.frame;
    }
    return text;
}

// Reads length, score and the events out of the log, rebuilds the whole text from them with the
// game's own header, and compares. The events past the streamed ones then go through
// checkLiveEvents. The log's score serves the rebuild and is not put into the append.
FinalLogCheck checkFinalLog(const LiveGame& game, const std::vector<LiveEvent>& streamed,
                            const std::string& log, long long frameCap) {
    FinalLogCheck check;
    const std::string differs = "the final log differs from the stream";
    // The score line is the one value the stream does not carry; everything
    // else is rebuilt from the stream and compared byte for byte.
    std::size_t at = 0;
    std::string line;
    long long length = -1, score = -1;
    for (int i = 0; i < 7; ++i) {
        if (!readLine(log, at, line)) {
            check.reason = differs;
            return check;
        }
        // A line that does not match leaves the value at -1, which is refused after the loop. The
        // other five header lines are judged by the rebuild.
        if (i == 1) std::sscanf(line.c_str(), "length: %lld", &length);
        if (i == 2) std::sscanf(line.c_str(), "score: %lld", &score);
    }
    // With 5000 streamed events the length may be 5000 to 9096. The lower bound keeps the
    // comparison and the tail below inside events; the upper one limits the loop and the tail to
    // one batch.
    if (length < 0 || score < 0 || length < static_cast<long long>(streamed.size()) ||
        length >
            static_cast<long long>(kMaxBatchEvents) + static_cast<long long>(streamed.size())) {
        check.reason = differs;
        return check;
    }
    std::vector<LiveEvent> events;
    long long frame = 0;
    for (long long i = 0; i < length; ++i) {
        long long gap = -1, code = 0, kind = 0;
        char end = 0;
        // The extra %c catches text after the third number: it makes sscanf return 4 instead of 3.
        // Looser spacing that sscanf accepts fails in the rebuild.
        if (!readLine(log, at, line) ||
            std::sscanf(line.c_str(), "%lld, %lld, %lld%c", &gap, &code, &kind, &end) != 3 ||
            gap < 0 || gap > frameCap) {
            check.reason = differs;
            return check;
        }
        frame += gap;
        events.push_back({frame, code, kind});
    }
    // This form of std::equal needs events to be at least as long as streamed, which the length
    // check ensured. The text comparison also catches a different seed or anything after the last
    // event.
    if (!std::equal(streamed.begin(), streamed.end(), events.begin()) ||
        liveLogText(game.header, score, events) != log) {
        check.reason = differs;
        return check;
    }
    std::vector<LiveEvent> tail(events.begin() + static_cast<long long>(streamed.size()),
                                events.end());
    // An event must lie before the frame the stream is complete to, hence the + 1: a last event at
    // 310 gives 311. The max keeps frames from going backwards when the last event is older than
    // game.frames.
    const long long frames = std::max(game.frames, events.empty() ? 0 : events.back().frame + 1);
    LiveBatchCheck last = checkLiveEvents(game, std::move(tail), frames, frameCap);
    check.reason = last.reason;
    check.append = std::move(last.append);
    return check;
}

// A game of 130 frames has 2 complete segments while it is live and 3 once it has ended, when the
// division rounds up to take in the partly filled last one.
long long completeSegments(const LiveGame& game) {
    if (game.state == LiveState::Ended) return (game.frames + kSegmentFrames - 1) / kSegmentFrames;
    return game.frames / kSegmentFrames;
}
