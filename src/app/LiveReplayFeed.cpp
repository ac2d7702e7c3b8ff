// SPDX-License-Identifier: MIT
#include "app/LiveReplayFeed.h"

#include "core/GmSettings.h"
#include "input/GmInput.h"
#include "input/GmKeyLogger.h"

#include <climits>

LiveReplayFeed::LiveReplayFeed(long long completeTo, long long lastEventFrame, Source source,
                               Progress progress)
    : source_(std::move(source)), progress_(std::move(progress)), completeTo_(completeTo),
      lastEventFrame_(lastEventFrame) {}

long long LiveReplayFeed::counted(const HeadlessGame& game) {
    const GmKeyLogger* logger = game.main.input ? game.main.input->keyLogger : nullptr;
    // GmKeyLogger::framesCounted sums every delivered gap on each call; a
    // pass-by-pass check of a long game keeps the running sum instead.
    // Delivered events never change, so the sum only grows.
    for (; countedIndex_ < logger->eventIndex; ++countedIndex_)
        countedGaps_ += logger->events[countedIndex_].frames;
    return countedGaps_ + logger->framesSince;
}

void LiveReplayFeed::beforePass(HeadlessGame& game, bool, long long) {
    const GmKeyLogger* logger = game.main.input ? game.main.input->keyLogger : nullptr;
    // Before the game's start there is no log to hold; a recording logger
    // means the game could not load its replay (the verdict says so).
    if (!logger || logger->mode != GmKeyLogger::LOG_REPLAY) return;
    while (!ended_ && cut_.empty()) {
        const long long frames = counted(game);
        lastCounted_ = frames;
        if (frames < completeTo_) return;
        if (frames != reported_ && progress_) {
            reported_ = frames;
            progress_(frames, gSettings->score);
        }
        LiveFeedStep step;
        if (!source_(step)) {
            cut_ = "the stream ended before its game";
            return;
        }
        if (!take(game, step)) return;
    }
}

bool LiveReplayFeed::take(HeadlessGame& game, const LiveFeedStep& step) {
    GmKeyLogger* logger = game.main.input->keyLogger;
    std::vector<KeyLogEvent> gaps;
    gaps.reserve(step.events.size());
    for (const LiveFeedEvent& event : step.events) {
        const long long gap = event.frame - lastEventFrame_;
        // An event before the frame the stream was complete to would belong
        // to frames already played.
        if (gap < 0 || gap > INT_MAX || event.frame < completeTo_) {
            cut_ = "the stream's frames went backwards";
            return false;
        }
        gaps.push_back({static_cast<int>(gap), event.code, event.kind});
        lastEventFrame_ = event.frame;
    }
    if (!logger->appendReplayEvents(gaps.data(), static_cast<int>(gaps.size()))) {
        cut_ = "the stream holds more events than a log may";
        return false;
    }
    if (step.end) {
        ended_ = true;
        logScore_ = step.logScore;
        return true;
    }
    if (step.completeTo < completeTo_) {
        cut_ = "the stream's frames went backwards";
        return false;
    }
    completeTo_ = step.completeTo;
    return true;
}

void LiveReplayFeed::awaitEnd(int gameOverScore) {
    // The game-over pass has put its key logger away: the frames are those
    // counted before that pass.
    if (!ended_ && cut_.empty() && progress_) progress_(lastCounted_, gameOverScore);
    // The game ended first: the stream's last events (after its game over,
    // which a whole log's replay never reaches either) change nothing.
    while (!ended_ && cut_.empty()) {
        LiveFeedStep step;
        if (!source_(step)) {
            cut_ = "the stream ended before its game";
            return;
        }
        if (step.end) {
            ended_ = true;
            logScore_ = step.logScore;
        }
    }
}
