// SPDX-License-Identifier: MIT
#include "input/GmKeyLogger.h"

#include "core/AtomicFile.h"
#include "core/GmSettings.h"
#include "core/Random.h"
#include "core/TextScanner.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>
#include <string>

namespace {
// The seven header lines, written and read with the same formats: version,
// length, score, seed, level, type, version again. The version is padded to
// eight characters and read back with at most eight, as every existing log
// has it; the score is there for whoever reads the file and is not used.
constexpr int kHeaderLineCount = 7;
constexpr const char* kHeaderFormats[kHeaderLineCount] = {"quillowbrant. KeyLog Ver. %8d\n",
                                                          "length: %d\n",
                                                          "score: %d\n",
                                                          "seed: %d\n",
                                                          "level: %d\n",
                                                          "type: %d\n",
                                                          "version: %8d\n"};
// Each event line: frames, code, kind.
constexpr const char* kEventFormat = "%d, %d, %d\n";
} // namespace

GmKeyLogger* GmKeyLogger::createN(const char* path) {
    GmKeyLogger* logger = new (std::nothrow) GmKeyLogger;
    if (!logger) return nullptr;
    if (logger->loadE(path) != 0) {
        delete logger;
        return nullptr;
    }
    return logger;
}

GmKeyLogger::~GmKeyLogger() {
    std::free(events);
    events = nullptr;
}

int GmKeyLogger::loadE(const char* path) {
    if (path) return loadReplay(path);
    mode = LOG_RECORD;
    // Without room for even the first events the game is simply not recorded.
    if (!grow()) recordingFull = true;
    seed = randNext(0);
    randSeed(seed);
    return 0;
}

int GmKeyLogger::loadReplay(const char* path) {
    mode = LOG_REPLAY;
    std::string text;
    // A log that cannot be read (missing, unreadable, not a regular file, or
    // far larger than any recording) replays nothing: the game runs without
    // input.
    if (!TextScanner::readFile(path, text, kMaxLogBytes)) {
        std::printf("replay log %s cannot be read\n", path);
        return 0;
    }
    TextScanner in(std::move(text));

    // Each header line is read on its own; one that does not match leaves its
    // value at 0 and the next read starts where this one stopped. The last
    // line repeats the version and wins over the first when it is present.
    int version = 0, length = 0, score = 0, logSeed = 0, level = 0, type = 0;
    int* const header[kHeaderLineCount] = {&version, &length, &score,  &logSeed,
                                           &level,   &type,   &version};
    bool lengthRead = false;
    for (int i = 0; i < kHeaderLineCount; ++i) {
        int stored = in.scan(kHeaderFormats[i], header[i]);
        if (header[i] == &length) lengthRead = stored == 1;
    }
    // A game without a single button event saves "length: 0": that log is
    // well formed and replays no events. A length line without its number
    // leaves nothing to act on.
    if (version != KEYLOG_VERSION || !lengthRead) return -3;

    // The header takes effect before the events are read, so a log that
    // fails below still leaves its seed, level and type in force.
    randSeed(logSeed);
    logScore = score;
    if (gSettings) {
        gSettings->level = level;
        gSettings->type = type;
    }
    if (length <= 0) return 0; // a log without events

    // Every event needs at least one digit of its own, so a length above the
    // characters left cannot be satisfied: fail as a log that ends early,
    // before allocating anything for it.
    if (length > kMaxEvents || static_cast<size_t>(length) > in.remaining()) return -2;
    events = static_cast<KeyLogEvent*>(std::calloc(static_cast<size_t>(length), sizeof *events));
    if (!events) return -2;
    eventLimit = length;
    for (int i = 0; i < length; ++i) {
        KeyLogEvent& e = events[i];
        // One or two values are accepted; the rest of the record stays 0.
        if (in.scan(kEventFormat, &e.frames, &e.code, &e.kind) <= 0) return -2;
    }
    eventIndex = 0;
    return 0;
}

bool GmKeyLogger::grow() {
    if (eventLimit > kMaxEvents - kGrowStep) return false;
    int newLimit = eventLimit + kGrowStep;
    void* bigger = std::realloc(events, static_cast<size_t>(newLimit) * sizeof *events);
    if (!bigger) return false;
    events = static_cast<KeyLogEvent*>(bigger);
    eventLimit = newLimit;
    return true;
}

bool GmKeyLogger::appendReplayEvents(const KeyLogEvent* more, int count) {
    if (mode != LOG_REPLAY || count < 0 || eventLimit > kMaxEvents - count) return false;
    if (count == 0) return true;
    const int newLimit = eventLimit + count;
    void* bigger = std::realloc(events, static_cast<size_t>(newLimit) * sizeof *events);
    if (!bigger) return false;
    events = static_cast<KeyLogEvent*>(bigger);
    std::memcpy(events + eventLimit, more, static_cast<size_t>(count) * sizeof *events);
    eventLimit = newLimit;
    return true;
}

long long GmKeyLogger::framesCounted() const {
    long long frames = framesSince;
    for (int i = 0; i < eventIndex; ++i) frames += events[i].frames;
    return frames;
}

void GmKeyLogger::keyDown(int code) {
    record(code, KEY_EVENT_DOWN);
}

void GmKeyLogger::keyUp(int code) {
    record(code, KEY_EVENT_UP);
}

void GmKeyLogger::record(int code, int kind) {
    // A replaying logger holds the log being played; it never records.
    if (replayTarget || mode != LOG_RECORD || recordingFull) return;
    if (!events || eventIndex >= eventLimit) {
        if (!grow()) {
            // Stop here for good: storing later events after a dropped one
            // would replay a different game.
            recordingFull = true;
            return;
        }
    }
    events[eventIndex] = {framesSince, code, kind};
    ++eventIndex;
    framesSince = 0;
}

void GmKeyLogger::step() {
    // The target is read again after every delivery: a receiver may
    // unregister itself while handling an event.
    while (replayTarget && eventIndex < eventLimit && events[eventIndex].frames <= framesSince) {
        const KeyLogEvent& e = events[eventIndex];
        if (e.kind == KEY_EVENT_DOWN)
            replayTarget->keyDown(e.code);
        else
            replayTarget->keyUp(e.code);
        ++eventIndex;
        framesSince = 0;
    }
    ++framesSince;
}

int GmKeyLogger::saveE(const char* path) const {
    int score = gSettings ? gSettings->score : 0;
    int level = gSettings ? gSettings->level : 0;
    int type = gSettings ? gSettings->type : 0;
    const int header[kHeaderLineCount] = {KEYLOG_VERSION, eventIndex, score,         seed,
                                          level,          type,       KEYLOG_VERSION};
    char line[64];
    std::string text;
    for (int i = 0; i < kHeaderLineCount; ++i) {
        std::snprintf(line, sizeof line, kHeaderFormats[i], header[i]);
        text += line;
    }
    for (int i = 0; i < eventIndex; ++i) {
        std::snprintf(line, sizeof line, kEventFormat, events[i].frames, events[i].code,
                      events[i].kind);
        text += line;
    }
    return replaceFileContents(path, text) ? 0 : -1;
}
