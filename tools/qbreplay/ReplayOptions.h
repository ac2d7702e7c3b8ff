// SPDX-License-Identifier: MIT
// The command line of qbreplay:
//   qbreplay [--data DIR] [--checksums OUT.txt] [--frames N] [--timedemo [--time-from N]]
//            [--memory N] [--image N OUT.png]... LOG
//   qbreplay [--data DIR] --record SEED [--pilot] [--frames N] [--memory N] OUT.log
//   qbreplay [--data DIR] --verify [--frames N] LOG
//   qbreplay --help | --version
// Called once by main; a malformed line gives a message for the usage text.
#pragma once

#include <string>
#include <vector>

struct ReplayOptions {
    std::string logPath;       // the log replayed, or the log recorded
    std::string checksumsPath; // empty: no checksum file
    std::string dataDir;       // empty: beside the executable
    long long frameLimit = 0;  // 0: until the result screen
    long long memoryEvery = 0; // 0: no memory lines
    bool timedemo = false;
    long long timeFrom = 1; // the timedemo's first frame of play
    bool record = false;
    bool pilot = false;  // the recording is played by the Pilot, not random presses
    bool drawing = true; // false (--no-draw): the passes skip their draw phase
    bool verify = false; // --verify: the hall's verification of LOG
    bool help = false;
    bool version = false;
    unsigned recordSeed = 0;
    // --image N OUT.png: the picture shown in frame N of play.
    struct Image {
        long long frame;
        std::string path;
    };
    std::vector<Image> images;
};

// Fills options from argv; an empty string, else what is wrong. With
// --help or --version anywhere (the first of them counts), only help or
// version is set and the rest is not checked.
std::string parseReplayOptions(int argc, char** argv, ReplayOptions& options);

extern const char* const kReplayUsage;
