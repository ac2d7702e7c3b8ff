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
#pragma once

struct GmSettings;

void applyCommandLine(GmSettings& settings, int argc, char** argv);
