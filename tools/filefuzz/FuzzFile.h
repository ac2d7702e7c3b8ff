// SPDX-License-Identifier: MIT
// Shared by the file fuzz targets: the loaders under test take a path, so each
// input is written to a file of the process's own in the temporary folder
// (TMPDIR, else /tmp) before the loader reads it. Files are removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Returns the path of a private temporary file whose name ends in tag (so a
// tag may carry the extension a loader looks at), removed when the process
// ends.
const std::string& fuzzFilePath(const char* tag);

// Replaces the contents of the file at path with the bytes given.
void writeFuzzFile(const std::string& path, const uint8_t* data, size_t size);
