// SPDX-License-Identifier: MIT
// Opening a file that the program reads as data: only a regular file is
// opened. A named pipe or a device named where a data file is expected would
// otherwise block the program on opening (a FIFO without a writer) or feed it
// an endless stream (/dev/zero); a directory cannot be read as a file.
//
// Used by TextScanner::readFile (score table, replay logs, stage data), the
// sprite sheet's header check and the sound bank's loaders (modules, samples).
#pragma once

#include <cstdio>

// Opens path for reading in binary mode when it is a regular file (a symbolic
// link to one is followed). Null, with errno set, when it cannot be opened or
// is anything else (EISDIR for a directory, EINVAL for a pipe, socket or device).
FILE* openRegularFile(const char* path);
