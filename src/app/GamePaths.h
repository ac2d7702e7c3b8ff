// SPDX-License-Identifier: MIT
// Where the game reads its data and keeps its high-score file and the last
// live game's log, decided once by the start-up code (runGame) before it
// changes folder, from where the executable lies.
//
// Two layouts:
//  - Game folder: a data/ folder lies beside the executable (build/game/, or
//    any copy of it, as the tests and benchmarks make). The executable's
//    folder becomes the current one and everything is read and written there
//    under relative names, replay names included.
//  - Installed: no data/ beside the executable, but the data folder installed
//    with it (a path fixed at configure time, relative to the executable's
//    folder, so a moved install tree still finds it) holds data/. That folder
//    becomes the current one and is only read. The high-score file and
//    LASTPLAY.log go to the user's folder $XDG_DATA_HOME/quillowbrant
//    (~/.local/share/quillowbrant when XDG_DATA_HOME is unset, empty or not
//    absolute); when it cannot be made or written, or HOME is unset too,
//    neither is kept (scores live in memory, the log's save fails). A
//    relative replay name is taken from the folder the program started in.
//    On Windows the base is %APPDATA% (platform/Process.h), and absolute
//    paths are those with a drive letter or a leading separator.
// When neither layout holds a data/ folder, the game-folder layout is kept,
// so the missing data is reported as it always was.
#pragma once

#include <string>

struct GmSettings;

struct PathEnvironment {
    std::string exeDir;        // the executable's folder, ending in '/'
    std::string startDir;      // the working folder at start; "" when unknown
    std::string installedData; // the installed data folder, relative to exeDir or absolute
    const char* xdgDataHome = nullptr;
    const char* home = nullptr;
};

struct GamePaths {
    bool installed = false;
    std::string workDir;      // made the current folder; its data/ is read
    std::string userDir;      // installed: the user's folder, "" when none is usable
    std::string hiScoreFile;  // "" when the table cannot be kept
    std::string lastPlayFile; // "" when the log cannot be saved
    std::string problem;      // installed: why userDir is "", for one line of output
};

// The user's folder the variables name, "" when neither does (pure).
std::string userDataFolder(const char* xdgDataHome, const char* home);

// Makes dir and its missing parents, each with mode 0700 (the base-directory
// rule for folders made on the user's behalf). Returns "" when dir is now a
// folder the process may write to, else the reason.
std::string makeUserFolder(const std::string& dir);

// Decides the layout from the folders that exist; in the installed layout
// also makes the user's folder.
GamePaths findGamePaths(const PathEnvironment& env);

// Stores the two file paths in the settings, and in the installed layout
// turns a relative replay name into the file of that name in startDir,
// keeping the name as typed for the replay caption. A name that cannot be
// made absolute (no start folder, or too long for the record) is cleared, so
// the stage reports it as a log it cannot read.
void applyGamePaths(const GamePaths& paths, const std::string& startDir, GmSettings& settings);
