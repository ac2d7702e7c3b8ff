// Start-up and shutdown of the program: Allegro, the settings record, the
// high-score file, the command line, the 16 ms clock, the root task and its
// main loop, and the teardown that writes the high-score table back.
//
// Called only by main(); returns the process exit status.
#pragma once

int runGame(int argc, char** argv);
