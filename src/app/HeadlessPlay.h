// SPDX-License-Identifier: MIT
// The one loop that plays a headless game from its title screen to its game
// over, pass by pass: qbreplay's replays and recordings and the verification
// of uploaded logs (ReplayVerification) all run it, so they count frames and
// read the score at the same moments.
//
// Game over is the pass in which the stage is in its game-over state: the
// pass in which a live game saves its log, with the score of that moment on
// the log's "score:" line. The stage is the first task that can change the
// score in a pass (only the background and the charge meter, which never
// score, are updated before it), so the score as that pass starts is the one
// the log holds. Arrows still flying may add to it during the same pass; the
// run reports that later figure separately.
//
// The caller installs Allegro (SYSTEM_NONE), sets up gSettings (the replay
// fields for a replay: startReplayOf) and builds the HeadlessGame with its
// stage. Globals (settings, random streams, key[], the current folder) make
// this one game at a time per process.
#pragma once

#include "app/HeadlessGame.h"

#include <filesystem>
#include <memory>
#include <string>

struct PlayResult {
    std::string error;     // empty, or "the game did not start"
    long long frames = 0;  // frames of play, the game-over pass included (or up to the limit)
    int score = 0;         // at game over; the running score when the limit came first
    int finalScore = 0;    // when the run stopped, after the game-over pass
    int maxTasks = 0;      // most tasks in the list after any frame of play
    bool gameOver = false; // the game-over pass ran within the limit
};

// What a caller adds to the loop; every call has a do-nothing default.
class PlayHooks {
  public:
    virtual ~PlayHooks() = default;
    // Before every pass; playing tells whether a game had started by the
    // previous pass, pass counts the passes run so far. A recording sets key[] here.
    virtual void beforePass(HeadlessGame& /*game*/, bool /*playing*/, long long /*pass*/) {}
    // After every pass; frame is the frame of play it was, 0 before the game started.
    virtual void afterPass(HeadlessGame& /*game*/, long long /*frame*/) {}
    // Read after beforePass: false stops the run there (a live stream that
    // was cut has nothing more to play).
    virtual bool keepPlaying() const { return true; }
};

// Runs passes until the game-over pass has run or frameLimit frames of play
// have passed. A game that has not started after 1,000 passes is an error.
PlayResult playToGameOver(HeadlessGame& game, long long frameLimit, PlayHooks* hooks = nullptr);

// Points the settings at a log to replay, as the game's command line does;
// logPath must be absolute (the game runs in its scratch folder), and the
// replay caption shows its file name. Empty, or why the game cannot take
// the path.
std::string startReplayOf(const std::filesystem::path& logPath);

// The game of a built data folder (its stage.txt and sprite.bmp) with its
// stage added, in a fresh scratch folder under $TMPDIR named from
// scratchPrefix, the process id and a count. Its error() is empty when it is
// ready to play.
std::unique_ptr<HeadlessGame> startHeadlessGame(const std::string& scratchPrefix,
                                                const std::filesystem::path& dataDir);
