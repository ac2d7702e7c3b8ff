// SPDX-License-Identifier: MIT
// A replay whose log grows while it plays: a live game's stream, checked as
// it is played. The feed is the replay loop's hook (PlayHooks). The replay
// starts from a log that holds the stream's header and its events up to a
// first frame it is complete to, at least 1 (the pass that starts the game
// also delivers the log's frame-0 events, before any hook can hold it); before
// each pass, while the key logger has counted every frame the stream is
// complete to, the feed asks its source for the next step of the stream
// (blocking there is the point: the replay waits for the player) and
// appends the step's events to the replaying logger. A pass thus runs only
// while the frames counted are below the frame up to which every event is
// known, the rule a watcher's page keeps (LiveWatch), so the replay is the
// one the final log makes.
//
// Events come with their frame counted from the recording's start and are
// appended as the log's gaps. The source's end step lifts the hold (every
// event is in) and names the final log's score line. A source that is gone
// before its end, or events the logger cannot take (frames going
// backwards, more than a log may hold), cut the stream: keepPlaying()
// turns false and the replay stops.
//
// Used by the hall's live check child (qbhall --verify-live, through
// verifyReplayLog) and its tests. One game at a time per process, on the
// thread that plays it, as every replay.
#pragma once

#include "app/HeadlessPlay.h"

#include <functional>
#include <string>
#include <vector>

struct LiveFeedEvent {
    long long frame = 0; // from the recording's start
    int code = 0;
    int kind = 0;
};

struct LiveFeedStep {
    std::vector<LiveFeedEvent> events;
    long long completeTo = 0; // every event before this frame is known
    bool end = false;         // the stream is whole
    int logScore = 0;         // with end: the final log's "score:" line
};

class LiveReplayFeed final : public PlayHooks {
  public:
    // Fills the step given; false when the stream is gone.
    using Source = std::function<bool(LiveFeedStep&)>;
    // Told, each time the replay waits for more, the frames it has counted and
    // the game's score there; and at a game over that comes before the
    // stream's end, the frames counted before it and the game-over score.
    using Progress = std::function<void(long long frames, int score)>;

    // completeTo: the frame the starting log is complete to (1 or more);
    // lastEventFrame: the frame of its last event (0 without events).
    LiveReplayFeed(long long completeTo, long long lastEventFrame, Source source,
                   Progress progress);

    void beforePass(HeadlessGame& game, bool playing, long long pass) override;
    bool keepPlaying() const override { return cut_.empty(); }

    // After a game over reached before the stream's end: reports the frames
    // counted before the game-over pass and the game-over score, then reads the source up to its
    // end step, for the final log's score line.
    void awaitEnd(int gameOverScore);

    bool ended() const { return ended_; }
    int logScore() const { return logScore_; }
    // Empty, or why the stream was cut.
    const std::string& cut() const { return cut_; }

  private:
    bool take(HeadlessGame& game, const LiveFeedStep& step);
    // The frames the replaying logger has counted, kept as it delivers.
    long long counted(const HeadlessGame& game);

    Source source_;
    Progress progress_;
    long long completeTo_ = 0;
    long long lastEventFrame_ = 0;
    bool ended_ = false;
    int logScore_ = 0;
    std::string cut_;
    int countedIndex_ = 0;
    long long countedGaps_ = 0;
    long long reported_ = -1;
    long long lastCounted_ = 0;
};
