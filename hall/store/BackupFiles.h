// SPDX-License-Identifier: MIT
// The names and the rotation of a hall's backup copies in their folder:
// "STEM-backup-YYYYMMDD-HHMMSS-N.db" (the UTC time the copy was started and
// a counter that makes the name unique within that second), written first
// under the name plus ".part" and renamed once complete, so that a copy
// under its final name is always whole.
//
// Called by SqliteHallStore::backup, one backup at a time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A name in folder that neither a copy nor a copy being written holds yet.
std::filesystem::path nextBackupName(const std::filesystem::path& folder, const std::string& stem,
                                     long long nowMs);

// The copies of stem in folder, oldest first (by the time and counter of
// their names).
std::vector<std::filesystem::path> backupCopies(const std::filesystem::path& folder,
                                                const std::string& stem);

// Removes the oldest copies beyond kept (0 keeps all), and the ".part"
// files (with their journals) of backups cut off by a stopped server;
// returns the copies removed.
std::vector<std::filesystem::path> pruneBackups(const std::filesystem::path& folder,
                                                const std::string& stem, long long kept);
