// Runs one game headless for qbreplay: either the replay of a log, started
// as the game starts one named on its command line (title, replay pending,
// game start with the log), or a live game whose button presses come from a
// private generator, recorded by the game's key logger and saved through the
// game's own save path. Both run until the result screen (or the frame limit)
// and can write a checksum line per frame of play and time every pass.
//
// Called by qbreplay's main after Allegro (SYSTEM_NONE) and the settings are
// set up. Nothing is ever written to the high-score file, and the game's own
// LASTPLAY.log lands only in a scratch folder that is removed at the end.
#pragma once

#include "ReplayOptions.h"

#include <cstdio>
#include <filesystem>
#include <string>

struct ReplayOutcome {
    std::string error; // empty when the game ran
    int score = 0;
    long long frames = 0; // frames of play: from the game's start to its result
    int maxTasks = 0;
    bool reachedResult = false;
};

// Checks that path names a log the game's loader accepts; empty, or the reason.
std::string checkReplayLog(const std::string& path);

// The timedemo's and the memory lines go to report.
ReplayOutcome runHeadlessGame(const ReplayOptions& options, const std::filesystem::path& dataDir,
                              std::FILE* report);
