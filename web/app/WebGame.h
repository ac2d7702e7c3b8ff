// SPDX-License-Identifier: MIT
// The game as the page runs it: started through the native start-up code
// (src/app/Startup), then driven frame by frame from the browser's
// animation frames instead of a loop of its own, with the native frame
// control (pause, fast-forward) and the bookkeeping the page and its tests
// read: the state, the frames of play, the checksum trail, the image shown
// last, the scores, and what the page must do after a frame (show a new
// picture, sync storage, offer the log of a live game).
//
// There is one game per page; web/app/WebExports.cpp hands it to the page's
// script. Everything runs on the page's one thread.
#pragma once

#include "app/FramePacer.h"
#include "app/PassTimer.h"
#include "app/WebFrameControl.h"
#include "app/PlayProgress.h"
#include "app/Startup.h"
#include "core/GmMain.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TStage;

class WebGame final : private PassObserver {
  public:
    // What animationFrame reports, as bits.
    enum Event {
        PICTURE = 1,     // the canvas has a new picture (canvasPixels)
        STORAGE = 2,     // a file of the browser's storage was written
        LIVE_LOG = 4,    // a live game ended and saved its log
        EXIT_CHOSEN = 8, // the title's exit entry was chosen (and undone)
        HIT = 16         // the player of a live game was hit
    };
    // A bounded trail keeps at least this many of its last lines, and at
    // most twice as many.
    static constexpr int kBoundedTrailLines = 1200;
    // Where the page writes the logs it plays (fetched or dropped), and the
    // folder it keeps in the browser's storage.
    static constexpr const char* kReplayFolder = "/replays";
    static constexpr const char* kSaveFolder = "/save";
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // Starts the game with the page's command line (the native options and
    // a log's name). pauseAt > 0: a replay pauses after that frame of play.
    // False when the game could not start; its messages are on stdout.
    bool start(int argc, char** argv, long long pauseAt);
    // Runs the frames due at the animation frame stamped nowMs; Event bits.
    int animationFrame(double nowMs);
    // The next animation frame comes after a pause that is not the game's.
    void restartPacing() { pacer_.restart(); }

    // "loading", "title", "play", "paused" or "result"; "result" from the
    // end of the game-over pass on, when gameOverScore() is known.
    const char* state() const;
    long long frames() const { return progress_.frames(); }
    bool gameOver() const { return progress_.gameOver(); }
    int gameOverScore() const { return progress_.gameOverScore(); }
    // One checksum line per frame of play of the current game, each ended by
    // '\n': every line of it, or once bounded (boundTrail) the last
    // kBoundedTrailLines to 2 * kBoundedTrailLines of them.
    const std::string& trail() const { return trail_; }
    // Bounds the trail's memory (the page does, for players: tests read the
    // whole trail, a player's page never does).
    void boundTrail(bool on) { trailBounded_ = on; }
    // The last picture presented, kWidth x kHeight RGBA.
    const uint8_t* image() const { return image_.data(); }
    // What the canvas shows: the screen, as a native window shows it (the
    // picture with what goes on the screen only: the PAUSED band, the
    // fast-forward mark).
    const uint8_t* canvasPixels();

    // Pauses a game in play, or resumes a paused one (the page's button).
    void togglePause();
    // Plays the log at path (already in the file system) from the title,
    // abandoning whatever runs; its caption shows name.
    void watch(const char* path, const char* name);
    // Times every pass from now on (true), or stops (false); the page's
    // speed figures read passTimes.
    void timePasses(bool on);
    const PassTimer* passTimes() const { return timer_ ? &*timer_ : nullptr; }
    GmMain* root() const { return game_.root; }
    // The frame control (null before the start); its LiveWatch for a live game watched.
    WebFrameControl* frameControl() const { return control_; }

  private:
    // PassObserver: the bookkeeping of every pass, shown or not.
    void passBegins() override;
    void phaseDone(Phase phase) override;
    void afterFrame(int& events);
    void addTrailLine();
    // True once per hit of a live game's player.
    bool playerWasHit();
    TStage* stage() const;

    StartedGame game_;
    // Owned by the root task.
    WebFrameControl* control_ = nullptr;
    FramePacer pacer_;
    PlayProgress progress_;
    int gamesSeen_ = 0;
    bool shown_ = false;
    bool logSaved_ = false;
    bool hit_ = false;
    int savedHiScores_[2][4] = {};
    std::string trail_;
    int trailLines_ = 0;
    bool trailBounded_ = false;
    int playerHits_ = 0;
    std::vector<uint8_t> image_ = std::vector<uint8_t>(kWidth * kHeight * 4);
    std::vector<uint8_t> screenPixels_ = std::vector<uint8_t>(kWidth * kHeight * 4);
    std::optional<PassTimer> timer_;
};
