// SPDX-License-Identifier: MIT
// The checks a live game's stream passes, and its shapes on the wire. Pure:
// no store, no HTTP.
//
// A batch is {"events": [[frame, code, kind], ...], "frames": F, "score": S}:
// the events recorded since the last batch, each with the frame it happened
// in counted from the recording's start, and F, the frame the stream is now
// complete to (every later event is at F or after). A batch is refused, with
// the reason the game is rejected for, when its frames go backwards (F below
// the last batch's, an event before the frame the stream was complete to or
// before the event ahead of it, an event at F or later), when it names a
// button or a kind of event the game has not, when one button changes twice
// in one frame (the game polls each button once a frame, so a frame holds at
// most one event per button: more events than the frames allow), or when F
// passes the frame cap. The score is the player's page's word, shown while
// the game is live; the ranking takes the verifier's.
//
// The final log must be the stream byte for byte: its header the stream's
// (seed, type, level, version), its length the number of events, its event
// lines the streamed events as frame gaps, followed only by the events of
// the last frames that no batch carried yet (checked as one more batch).
//
// Segment K holds the events of the frames [K * kSegmentFrames,
// (K + 1) * kSegmentFrames); it is complete once the stream is complete to
// its end, and when the game has ended every segment up to its last event is.
//
// Used by the live API (LiveApi) and its tests.
#pragma once

#include "store/HallStore.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// About one second of play: a watcher is a segment and a poll behind the player.
constexpr long long kSegmentFrames = 60;
// Most events one batch may carry (a batch comes about once a second).
constexpr std::size_t kMaxBatchEvents = 4096;

struct LiveBatchCheck {
    std::string reason; // empty when the batch may be appended
    LiveAppend append;
};

// Checks body against game's tail; frameCap is the verifier's.
LiveBatchCheck checkLiveBatch(const LiveGame& game, const nlohmann::json& body, long long frameCap);

// The same checks for events already parsed, up to `frames`.
LiveBatchCheck checkLiveEvents(const LiveGame& game, std::vector<LiveEvent> events,
                               long long frames, long long frameCap);

// The log the game saves for header, score and events (frames from the start).
std::string liveLogText(const LiveHeader& header, long long score,
                        const std::vector<LiveEvent>& events);

struct FinalLogCheck {
    std::string reason; // empty when the log is the stream's
    // Its events after the streamed ones, complete to just after the last
    // event (the frames after it hold none), as one last batch.
    LiveAppend append;
};

// Checks the final log against game and its streamed events.
FinalLogCheck checkFinalLog(const LiveGame& game, const std::vector<LiveEvent>& streamed,
                            const std::string& log, long long frameCap);

// The complete segments of game.
long long completeSegments(const LiveGame& game);
