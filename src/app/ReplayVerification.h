// SPDX-License-Identifier: MIT
// Verification of a replay log: does the game it records end, and with the
// score its "score:" line claims? The log goes through the game's own loader,
// then the game's own stage, actors and passes replay it headless (the loop
// of HeadlessPlay, the same as qbreplay's, without the draw phase, which
// changes nothing in the world) up to its game over: the pass in which a
// live game saves its log. Used by qbreplay (checkReplayLog) and by
// the hall-of-fame server, which runs one verification per child process.
//
// The caller sets up, once per process, what qbreplay's main does:
// set_uformat(U_ASCII), installHeadlessAllegro() (gfx/PixelLayout.h), and a
// GmSettings record with setDefaults() that gSettings points to. A
// verification overwrites the settings' replay fields, score, type and
// level, the random streams and key[], and changes the current folder while
// it runs (back afterwards): one at a time per process, on one thread. The
// game runs in a scratch folder under $TMPDIR that is removed afterwards.
#pragma once

#include <filesystem>
#include <string>

class LiveReplayFeed;

struct ReplayVerdict {
    bool verified = false;
    int score = 0;        // the score at game over (the pass that saves the log)
    long long frames = 0; // frames of play up to game over (up to the cap when it never ends)
    int logScore = 0;     // the log's own "score:" line
    std::string reason;   // empty when verified; else why the log was rejected
};

// Loads the log through the game's loader (a refusal rejects it with the
// loader's reason), replays it headless until game over or frameCap frames
// of play. Rejection reasons: the loader's; "the game did not end within
// 432,000 frames" (the cap as given); "the log says X, its game scores Y";
// a data folder the game cannot start from.
//
// With a feed, log holds a live game's header alone and the events come
// from the feed as the replay goes (LiveReplayFeed.h); the score compared
// is the feed's end step's, and a stream cut before its end is rejected
// with the feed's reason.
ReplayVerdict verifyReplayLog(const std::filesystem::path& log,
                              const std::filesystem::path& dataDir, long long frameCap = 432000,
                              LiveReplayFeed* feed = nullptr);

// The loader's check alone, for an upload handler and qbreplay: empty when
// the game's loader accepts the file, else why not (without the path, e.g.
// "damaged log: the loader returned -2 (...)").
std::string checkReplayLog(const std::string& path);

// The loader's check (reason, empty when accepted) and the frames the log's
// events span: the sum of their gaps, a lower bound of the game's length
// (a game goes on after its last event). For the hall's fair-use charge.
struct LogCheck {
    std::string reason;
    long long eventFrames = 0;
};
LogCheck inspectReplayLog(const std::string& path);
