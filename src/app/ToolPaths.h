// SPDX-License-Identifier: MIT
// Where a program beside the game (qbreplay, qbhall) finds the game's data
// when no --data is given: the built game's data folder, build/game/data,
// when the program sits in the build folder; else a data/ folder beside the
// program, as in a game folder (the Windows build's folder and its zip);
// else the data installed with it, found from its own folder through the
// path the build fixed (QB_INSTALLED_DATA_DIR, relative to the programs'
// folder or absolute), so that a moved install tree still works.
//
// Called by the mains of qbreplay and qbhall.
#pragma once

#include <filesystem>
#include <string>

// This program's file (the platform's answer, else argv0 made absolute).
std::filesystem::path ownExecutable(const char* argv0);

// The data folder for the program exe; installedData is the folder holding
// the installed data/ ("" in a build that installs none).
std::filesystem::path toolDataFolder(const std::filesystem::path& exe,
                                     const std::string& installedData);
