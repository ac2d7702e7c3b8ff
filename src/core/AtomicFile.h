// Replaces a file's contents without ever leaving it half written.
//
// The data goes to a temporary file in the same folder, which is flushed,
// synced and then renamed over the target, so an interrupted or failed write
// leaves the old file as it was. Used for the high-score table and replay logs.
#pragma once

#include <string>

// Returns true when the file now holds exactly data.
bool replaceFileContents(const char* path, const std::string& data);
