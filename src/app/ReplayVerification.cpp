// SPDX-License-Identifier: MIT
#include "app/ReplayVerification.h"

#include "app/HeadlessGame.h"
#include "app/HeadlessPlay.h"
#include "app/LiveReplayFeed.h"
#include "core/GmSettings.h"
#include "input/GmKeyLogger.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace {
const char* loaderMeaning(int result) {
    switch (result) {
    case -2:
        return "the event lines run out early or the length cannot be held";
    case -3:
        return "wrong version or a length line without its number";
    default:
        return "rejected";
    }
}

// The loader's verdict on path; on acceptance logScore holds the log's
// score line and eventFrames the sum of its events' frame gaps.
std::string inspectLog(const std::string& path, int& logScore, long long& eventFrames) {
    std::error_code failure;
    if (!fs::is_regular_file(path, failure)) return "no such log file";
    const auto size = fs::file_size(path, failure);
    if (failure) return "cannot read: " + failure.message();
    if (size > static_cast<uintmax_t>(GmKeyLogger::kMaxLogBytes))
        return "larger than any log (" + std::to_string(size) + " bytes)";
    // The loader replays an unreadable file as a game without input; here
    // that is a refusal.
    if (std::FILE* f = std::fopen(path.c_str(), "rb"))
        std::fclose(f);
    else
        return "cannot be opened for reading";
    GmKeyLogger probe;
    const int result = probe.loadE(path.c_str());
    if (result != 0)
        return "damaged log: the loader returned " + std::to_string(result) + " (" +
               loaderMeaning(result) + ")";
    logScore = probe.logScore;
    // A gap below zero delivers its event in the same frame, as 0 does.
    eventFrames = 0;
    for (int i = 0; i < probe.eventLimit; ++i) eventFrames += std::max(0, probe.events[i].frames);
    return "";
}

// 432000 as "432,000".
std::string withThousands(long long n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > (n < 0 ? 1 : 0); at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}
} // namespace

std::string checkReplayLog(const std::string& path) {
    return inspectReplayLog(path).reason;
}

LogCheck inspectReplayLog(const std::string& path) {
    LogCheck check;
    int ignored = 0;
    check.reason = inspectLog(path, ignored, check.eventFrames);
    return check;
}

ReplayVerdict verifyReplayLog(const fs::path& log, const fs::path& dataDir, long long frameCap,
                              LiveReplayFeed* feed) {
    ReplayVerdict verdict;
    long long eventFrames = 0;
    verdict.reason = inspectLog(log.string(), verdict.logScore, eventFrames);
    if (!verdict.reason.empty()) return verdict;
    std::error_code failure;
    const fs::path logPath = fs::absolute(log, failure);
    verdict.reason = startReplayOf(logPath);
    if (!verdict.reason.empty()) return verdict;
    // A replay reads no device, but the loop still reads Esc and the stage Q.
    for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;

    const std::unique_ptr<HeadlessGame> started = startHeadlessGame("qbverify", dataDir);
    HeadlessGame& game = *started;
    if (!game.error().empty()) {
        verdict.reason = game.error();
        return verdict;
    }
    // Nothing is shown, and a draw changes nothing that the game reads: the
    // per-frame world checksums are the same with and without the draw
    // phase (tests/blackbox/replay_without_drawing.sh). The passes then
    // cost their update and collisions alone.
    game.main.drawing = false;
    const PlayResult played = playToGameOver(game, frameCap, feed);
    verdict.score = played.score;
    verdict.frames = played.frames;
    if (feed && played.gameOver) feed->awaitEnd(played.score);
    if (feed) verdict.logScore = feed->logScore();
    if (feed && !feed->cut().empty())
        verdict.reason = feed->cut();
    else if (!played.error.empty())
        verdict.reason = played.error;
    else if (!gSettings->replayMode) // the stage's own load failed: a live game ran
        verdict.reason = "the game could not load the log";
    else if (!played.gameOver)
        verdict.reason = "the game did not end within " + withThousands(frameCap) + " frames";
    else if (played.score != verdict.logScore)
        verdict.reason = "the log says " + std::to_string(verdict.logScore) + ", its game scores " +
                         std::to_string(played.score);
    verdict.verified = verdict.reason.empty();
    return verdict;
}
