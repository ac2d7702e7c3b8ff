// SPDX-License-Identifier: MIT
// Applies the command line to the settings record, printing one echo line per
// argument and a line for each option it acts on.
//
// Options (a minus sign and a letter, either case, at any index): -NB (not
// supported), -F full screen, -C free camera, -R<n> glow strength, -K<keys>
// key-binding characters, -W<n> window scale (0 or nothing: fit the desktop,
// 1..8, larger values 8, negative ones 1). Any other argument after the
// program's path names a replay log. Called once by the start-up code before
// the timer is installed.
//
// Before all that, and before Allegro starts, the start-up code asks
// findInfoRequest whether the line asks only for the usage or the version.
#pragma once

struct GmSettings;

void applyCommandLine(GmSettings& settings, int argc, char** argv);

enum class InfoRequest { None, Help, Version };

// Help or Version when an argument after the program's path is exactly
// "--help" or "--version" (the first of them counts), else None. Those two
// words mean nothing to applyCommandLine (a minus sign and the letter '-',
// ignored), so every other command line is applied as it always was.
InfoRequest findInfoRequest(int argc, char** argv);

// The usage text --help prints: one line per option, as the manual page
// quillowbrant(6) lists them.
extern const char* const kGameUsage;
