// SPDX-License-Identifier: MIT
// The inputs kept from fuzzing: every regular file in tests/<folder>/regress/
// but the folder's README.md, in name order (none when the folder does not
// exist). The test of each
// loader replays them all; tools/filefuzz names which folder is whose.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::filesystem::path> regressFiles(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir =
        std::filesystem::path(QB_TEST_SOURCE_DIR) / folder / "regress";
    if (!std::filesystem::is_directory(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}
