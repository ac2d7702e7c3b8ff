// SPDX-License-Identifier: MIT
// Records the button events of a game, or plays a recorded game back.
//
// Owned by GmInput, which creates it (startKeyLogE), hands it every event it
// delivers to its receiver, runs step() once per frame, saves it
// (saveKeyLogE) and destroys it (endKeyLogE). Every event is stored with the
// number of frames since the event before it, so a replay delivers each one
// at the same frame and in the same order; together with the seed of the
// random streams and the game's type and level this reproduces a game.
//
// The log is a text file:
//   quillowbrant. KeyLog Ver. %8d     version 60513
//   length: %d                        number of event lines
//   score: %d                         score when saved (not used on reading)
//   seed: %d                          seed of the random streams
//   level: %d
//   type: %d
//   version: %8d                      60513; overrides the first line's value
//   %d, %d, %d                        frames, code, kind, once per event
// It is read with scanf's rules (a blank or line break in the format matches
// any run of white space, %8d reads at most eight characters), so the first
// line of a saved log reads "Ver." followed by four blanks and 60513.
#pragma once

#include "input/KeyListener.h"

struct KeyLogEvent {
    int frames; // frames since the previous event (or the logger's creation)
    int code;   // the button's primary key code
    int kind;   // KEY_EVENT_DOWN or KEY_EVENT_UP
};

class GmKeyLogger final : public KeyListener {
  public:
    static constexpr int KEYLOG_VERSION = 60513;
    static constexpr int LOG_RECORD = -1;
    static constexpr int LOG_REPLAY = 0;
    static constexpr int KEY_EVENT_DOWN = 1;
    static constexpr int KEY_EVENT_UP = 2;
    // The recording grows in steps of this many events.
    static constexpr int kGrowStep = 1024;
    // Most events a recording stores or a log may hold: an event in every
    // frame for more than four hours, 12 MiB of records.
    static constexpr int kMaxEvents = 1 << 20;
    // Largest log file read; a full recording of kMaxEvents lines fits.
    static constexpr int kMaxLogBytes = 32 << 20;

    // A null path records, a path replays that file. Null when the logger
    // cannot be allocated or loadE fails.
    static GmKeyLogger* createN(const char* path);

    GmKeyLogger() = default;
    ~GmKeyLogger();
    GmKeyLogger(const GmKeyLogger&) = delete;
    GmKeyLogger& operator=(const GmKeyLogger&) = delete;

    // Null path: start recording, with a fresh seed drawn from stream 0 and
    // passed to randSeed. Returns 0.
    // Path: load the log for replay, reseeding the streams and setting the
    // settings' level and type from its header. Returns 0 (a path that is
    // not a regular file or cannot be read replays no events, and a line says
    // so; a length of 0 or less also replays no events), -3 for a wrong
    // version or a length line without its number, -2 when the event lines
    // run out early or the length cannot be held.
    int loadE(const char* path);

    void keyDown(int code) override;
    void keyUp(int code) override;
    // Stores one event unless replaying with a target. When the array cannot
    // grow (memory or kMaxEvents), this and every later event is dropped and
    // the game goes on: a log must never skip events in its middle.
    void record(int code, int kind);
    // Once per frame, after GmInput has handed over this frame's events:
    // delivers the replayed events that are due, then counts the frame.
    void step();
    // A replay that grows while it plays (a live game watched in a page):
    // adds count events after the last one. False, and nothing added, when
    // the array cannot hold them (memory or kMaxEvents) or the logger records.
    bool appendReplayEvents(const KeyLogEvent* more, int count);
    // The frames counted since the logger's creation: the gaps of the events
    // delivered (replaying) or stored (recording), and the frames since.
    long long framesCounted() const;
    // Writes the log through a temporary file and a rename. 0, or -1 when
    // the file cannot be written.
    int saveE(const char* path) const;

    int eventIndex = 0;
    int framesSince = 0;
    KeyLogEvent* events = nullptr;
    int eventLimit = 0;
    KeyListener* replayTarget = nullptr;
    int mode = 0;
    int seed = 0;
    // A replayed log's "score:" line, as read; the replay never uses it, a
    // verifier compares it with the score the replayed game reaches.
    int logScore = 0;
    // Set when the recording could not grow; nothing more is stored.
    bool recordingFull = false;

  private:
    int loadReplay(const char* path);
    bool grow();
};
