// SPDX-License-Identifier: MIT
// The page's frame control: the native one (src/app/PlayControl: P and
// Pause pause a game in play, a lost focus pauses a live one, F and Tab
// fast-forward a replay), with what differs in a page:
// - waiting while paused takes no time: the page's next animation frame is
//   the next look at the keys;
// - a replay may be asked (the address's pause_at) to pause right after a
//   given frame of play; a fast-forwarded frame then runs only the passes
//   up to it, so the pause comes exactly there;
// - a live game watched (LiveWatch) runs at the page's speed and holds at
//   the frame its stream is complete to, drawing only the passes it shows.
// WebGame creates it and hands it to the root task, which owns it.
#pragma once

#include "app/LiveWatch.h"
#include "app/PlayControl.h"
#include "app/PlayProgress.h"

class WebFrameControl final : public FrameControl {
  public:
    WebFrameControl(GmMain& main, const PlayProgress& progress, long long pauseAt);

    int passesForNextFrame() override;
    bool waitWhilePaused() override { return play_.waitWhilePaused(); }

    // After a frame: pauses the replay when it has just reached pause_at
    // (once per page). True when it paused.
    bool pauseIfDue();
    bool paused() const { return play_.paused(); }
    void togglePause();
    void resume() { play_.resumeNow(); }
    LiveWatch& live() { return live_; }

  private:
    bool replaying() const;

    GmMain& main_;
    PlayControl play_;
    LiveWatch live_;
    const PlayProgress& progress_;
    long long pauseAt_;
};
