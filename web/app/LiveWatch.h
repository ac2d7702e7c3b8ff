// SPDX-License-Identifier: MIT
// A live game watched in the page: a replay whose events arrive while it
// plays (the hall's segments, appended to the replaying key logger), run at
// the speed the watcher's page asks for, and never past the frame the
// stream is complete to.
//
// The hold keeps the replay exact: the key logger delivers an event at the
// pass where its frames counted reach the event's frame, so a pass may run
// only while that count is below the frame up to which every event is
// known. The speed (frames of the game per frame of the page, from a few
// per cent slower to many times faster when joining late) is kept by
// owing the fractions: 1.03 runs an extra pass about every 33 frames, 0.97
// leaves one out as often.
//
// Owned by WebFrameControl, which asks it for every frame's passes; set by
// the page through WebExports.cpp (qb_live_hold, qb_live_speed).
#pragma once

class LiveWatch {
  public:
    // frame: the replay may run passes while its frames counted are below
    // it; a negative one lifts the hold (the game has ended: every event is in).
    void hold(long long frame);
    void speed(double framesPerFrame);
    // From the first hold on, until the page watches something else.
    bool active() const { return active_; }
    void stop();

    // The passes to run for a frame the play control asked `asked` passes
    // for, the replay having counted `counted` frames.
    int passes(int asked, long long counted);

  private:
    bool active_ = false;
    long long hold_ = -1;
    double speed_ = 1.0;
    double owed_ = 0.0;
};
