// SPDX-License-Identifier: MIT
// Replaces a file's contents without ever leaving it half written.
//
// The data goes to a temporary file in the same folder, which is written,
// synced and then renamed over the target, so an interrupted or failed write
// leaves the old file as it was and a reader finds the old or the new
// contents, whole. Where the filesystem allows (Linux's O_TMPFILE) the
// temporary file has no name until it is complete, so a process killed while
// saving leaves no stray file; elsewhere it is "<path>.XXXXXX", removed on
// any failure the process lives through. Used for the high-score table and
// replay logs.
#pragma once

#include <string>

// Returns true when the file now holds exactly data.
bool replaceFileContents(const char* path, const std::string& data);
