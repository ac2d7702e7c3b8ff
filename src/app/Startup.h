// SPDX-License-Identifier: MIT
// Start-up and shutdown of the program: Allegro, the settings record, the
// high-score file, the command line, the 16 ms clock, the root task and its
// main loop, and the teardown that writes the high-score table back.
//
// runGame is the whole native program, called only by main(); it returns the
// process exit status: kExitOk after the main loop ran or after answering
// --help or --version (findInfoRequest), kExitStartFailed when the root task
// could not be created (its error line is printed, the high-score table is
// still written back), or the negative code of install_timer when the clock
// cannot run.
//
// The browser build (web/) has no main loop of its own to hand over to: it
// calls startGame, runs the root task's frames from the page's animation
// frames, and never finishes. Both builds start the game through the same
// steps.
#pragma once

class GmMain;

constexpr int kExitOk = 0;
constexpr int kExitStartFailed = 1;

struct StartedGame {
    // Null when start-up failed.
    GmMain* root = nullptr;
    // Set when the clock could not be installed: start-up stopped before
    // the settings could be written back, and status holds the exit status.
    bool stoppedEarly = false;
    int status = kExitOk;
};

// Everything before the main loop: Allegro, the settings, the paths, the
// high-score table, the command line, the clock and the root task with its
// subsystems and first stage. An exception while creating the root task
// prints "catch" and leaves root null.
StartedGame startGame(int argc, char** argv);
// Everything after it: deletes the root task, writes the high-score table
// back and frees the settings. Returns the exit status.
int finishGame(const StartedGame& game);

int runGame(int argc, char** argv);
