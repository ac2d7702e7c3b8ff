// SPDX-License-Identifier: MIT
// Start-up and shutdown of the program: Allegro, the settings record, the
// high-score file, the command line, the 16 ms clock, the root task and its
// main loop, and the teardown that writes the high-score table back.
//
// Called only by main(); returns the process exit status: kExitOk after the
// main loop ran or after answering --help or --version (findInfoRequest),
// kExitStartFailed when the root task could not be created (its error line
// is printed, the high-score table is still written back), or the negative
// code of install_timer when the clock cannot run.
#pragma once

constexpr int kExitOk = 0;
constexpr int kExitStartFailed = 1;

int runGame(int argc, char** argv);
