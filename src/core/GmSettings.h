// SPDX-License-Identifier: MIT
// The one settings record of the process, reached through gSettings.
//
// Created zero-filled by the start-up code, filled with defaults, changed by
// the command line, and then read and written directly by every subsystem
// (graphics, input, sound, stage). It also carries the high-score table and
// reads and writes its file, "quillowbrant.sco": eight decimal lines, type 0
// levels 0..3 then type 1 levels 0..3.
#pragma once

struct GmSettings {
    char exeDir[256];
    int windowed;
    int width;
    int height;
    int filterRatio;
    char keyBind[20];
    int sampleCount;
    char samplePath[16][256];
    int score;
    int freeCamera;
    char replayFile[256];
    int replayMode;
    int type;
    int level;
    int hiScore[2][4];
    // Option W: kNoWindowScale without it (the plain 320x240 window or full
    // screen), 0 for the largest scale that fits the desktop, or 1..8.
    int windowScale;

    static constexpr int kNoWindowScale = -1;
    static constexpr int kMaxWindowScale = 8;

    // Where the high-score file and the last live game's log are kept:
    // relative names in the game's folder by default, the user's own folder
    // in an installed game (app/GamePaths.h); empty when nothing can be kept,
    // so the table lives in memory only and the log's save fails.
    char hiScoreFile[4096];
    char lastPlayFile[4096];
    // The replay name as typed, when an installed game has made replayFile
    // the absolute file it names; the replay caption shows it. Else empty.
    char replayName[256];

    // Fills the defaults of start-up: windowed 320x240, no filter, the default
    // key-binding string and the sixteen sound paths, score 0, no W option,
    // the high-score file and LASTPLAY.log under their own names in the
    // current folder.
    void setDefaults();

    // Best score for the current type and level; 0 when either is out of range.
    int getHiScore() const;
    // Stores value for the current type and level; ignored when out of range.
    void storeHiScore(int value);

    // Zeroes the table, then reads up to eight numbers from the file. A
    // missing file or a value that cannot be read leaves the rest at 0.
    void loadHiScores(const char* name);
    // Writes all eight values, replacing the file only once the new one is
    // complete. A file that cannot be written is skipped silently.
    void saveHiScores(const char* name) const;
};

extern GmSettings* gSettings;

// Names of the high-score file and of the last live game's log.
inline constexpr const char* kHiScoreFileName = "quillowbrant.sco";
inline constexpr const char* kLastPlayFileName = "LASTPLAY.log";
