// SPDX-License-Identifier: MIT
#include "app/ToolPaths.h"

namespace fs = std::filesystem;

fs::path ownExecutable(const char* argv0) {
    std::error_code failure;
    fs::path exe = fs::read_symlink("/proc/self/exe", failure);
    if (failure) exe = fs::absolute(argv0, failure);
    return exe;
}

fs::path toolDataFolder(const fs::path& exe, const std::string& installedData) {
    std::error_code failure;
    const fs::path built = exe.parent_path() / "game" / "data";
    // An absolute installedData replaces the program's folder in this join.
    const fs::path installed = exe.parent_path() / installedData / "data";
    // The installed folder wins only when the built one is missing; with neither present the built
    // path is still returned, so a result need not exist.
    if (!fs::is_directory(built, failure) && !installedData.empty() &&
        fs::is_directory(installed, failure))
        return installed.lexically_normal();
    return built;
}
