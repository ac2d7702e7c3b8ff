// SPDX-License-Identifier: MIT
// The platform seam for the process: its own file, its memory, its output
// and the variables that name the user's folders. ProcessPosix.cpp and
// ProcessWindows.cpp implement it (see Files.h for how one is chosen).
//
// Called by the start-up code (Startup.cpp), ToolPaths and qbreplay.
#pragma once

#include <cstdio>
#include <filesystem>

// This program's file: /proc/self/exe or GetModuleFileName, else argv0 made absolute.
std::filesystem::path ownExecutableFile(const char* argv0);

// Resident memory of this process in KiB (the working set on Windows); -1 if unknown.
long long residentMemoryKiB();

// Makes out hand each line on as it is written. Windows' C runtime has no
// line buffering (_IOLBF is full buffering there, and refuses size 0), so
// there out is unbuffered.
void flushEveryLine(std::FILE* out);

// The folder under which the installed game keeps its per-user folder,
// "quillowbrant", or null: $XDG_DATA_HOME on POSIX, %APPDATA% on Windows.
// homeFolder is the fall-back base when that is unset ($HOME, whose
// .local/share is the XDG default), null on Windows.
const char* userDataBase();
const char* homeFolder();
