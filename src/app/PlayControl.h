// SPDX-License-Identifier: MIT
// Pause and fast-forward: the game's frame control (see FrameControl in
// core/GmMain.h), created last by GmMain::init.
//
// Once a frame it samples the pause keys and the focus watch and asks the
// stage whether a game is in play:
// - P (unless -K bound it to a button) or the Pause key pauses a game in
//   play, live or replayed, and resumes it; on the title and result screens
//   they do nothing. A live game also pauses when the window loses the
//   focus, and then waits for P; a replay goes on.
// - While a replay plays, holding F or Tab runs kFastForwardPasses passes for
//   every presented frame; live games ignore it.
// While paused no pass runs (nothing moves, no random number is drawn, the
// key logger counts no frame), so a recording is the same game however it
// was paused. The screen shows the last frame with "PAUSED" over it, the
// sound is held, and the program sleeps from tick to tick; Esc, the close
// button and Q (which resumes, so that the stage sees it and abandons the
// game) keep working.
#pragma once

#include "core/GmMain.h"
#include "input/PauseKeys.h"

class PlayControl : public FrameControl {
  public:
    static constexpr int kFastForwardPasses = 4;

    // What it reads and how it waits; tests replace them.
    struct Hooks {
        PauseKeySample (*sampleKeys)();
        bool (*takeFocusLost)();
        // Sleeps until the clock's next tick.
        void (*sleep)();
    };
    static Hooks allegroHooks();

    PlayControl(GmMain& main, const Hooks& hooks);

    int passesForNextFrame() override;
    bool waitWhilePaused() override;

    bool paused() const { return paused_; }
    // Pause at once, or resume, as P does, whatever the stage is doing. The
    // browser build stops a replay so at a frame the address asks for, and
    // its page has a button for it.
    void pauseNow() {
        if (!paused_) pause();
    }
    void resumeNow() {
        if (paused_) resume();
    }

  private:
    bool inPlay() const;
    void pause();
    void resume();

    GmMain& main_;
    Hooks hooks_;
    PauseKeys keys_;
    bool paused_ = false;
};
