// SPDX-License-Identifier: MIT
// How many frames of the game the page runs at each of the browser's
// animation frames, so that the game keeps the pace it keeps natively:
//
// - On a display showing 59 to 63 frames a second the game runs one frame
//   per displayed frame, as it does natively under vsync.
// - On any other display (120 Hz, 144 Hz, 50 Hz, or a browser that calls
//   irregularly) it runs one frame per 16 ms of the time that has passed,
//   so a fast display does not speed the game up.
// - After a stall (a busy machine, a tab that was hidden) it runs at most
//   kMaxFrames frames in one go and lets the rest of the backlog go, rather
//   than racing through it.
//
// The display's rate is taken as the median of the last kWindow intervals
// between animation frames, so one late frame does not switch the mode.
// The game's frames are whole: one is never split or run twice, and what
// a frame computes does not depend on when it runs, so replays stay exact
// at any pace. Pure arithmetic on the times it is given; the page's loop
// (WebGame) calls it once per animation frame.
#pragma once

#include <array>

class FramePacer {
  public:
    static constexpr double kFrameMs = 16.0;
    static constexpr int kMaxFrames = 3;
    static constexpr int kWindow = 9;
    static constexpr double kSlowestVsyncMs = 1000.0 / 59.0;
    static constexpr double kFastestVsyncMs = 1000.0 / 63.0;

    // Frames to run at the animation frame stamped nowMs.
    int framesAt(double nowMs);
    // The page was hidden or paused by the browser: the time until the next
    // animation frame is not the game's to catch up.
    void restart();
    // The display is taken to show 59 to 63 frames a second.
    bool followsDisplay() const { return followsDisplay_; }

  private:
    double medianInterval() const;

    bool started_ = false;
    bool followsDisplay_ = false;
    double lastMs_ = 0;
    double owedMs_ = 0;
    std::array<double, kWindow> intervals_{};
    int seen_ = 0;
};
