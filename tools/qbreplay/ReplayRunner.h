// SPDX-License-Identifier: MIT
// Runs one game headless for qbreplay: either the replay of a log, started
// as the game starts one named on its command line (title, replay pending,
// game start with the log), or a live game whose button presses come from a
// private generator, recorded by the game's key logger and saved through the
// game's own save path. Both run the shared loop of app/HeadlessPlay.h until
// game over (or the frame limit) and can write a checksum line per frame of play and time every
// pass.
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
    std::string error;    // empty when the game ran
    int score = 0;        // at game over, as the game saves it in its log
    int finalScore = 0;   // when the run stopped: arrows still flying may add to it
    long long frames = 0; // frames of play: from the game's start to its game over
    int maxTasks = 0;
    bool reachedResult = false;
};

// The timedemo's and the memory lines go to report.
ReplayOutcome runHeadlessGame(const ReplayOptions& options, const std::filesystem::path& dataDir,
                              std::FILE* report);
