// SPDX-License-Identifier: MIT
#include "app/ToolPaths.h"

#include "platform/Process.h"

namespace fs = std::filesystem;

fs::path ownExecutable(const char* argv0) {
    return ownExecutableFile(argv0);
}

fs::path toolDataFolder(const fs::path& exe, const std::string& installedData) {
    // Passing this makes is_directory return false instead of throwing, so a folder that cannot be
    // examined just moves the search on.
    std::error_code failure;
    const fs::path built = exe.parent_path() / "game" / "data";
    const fs::path beside = exe.parent_path() / "data";
    // With operator/, an absolute installedData discards the program's folder.
    const fs::path installed = exe.parent_path() / installedData / "data";
    if (fs::is_directory(built, failure)) return built;
    if (fs::is_directory(beside, failure)) return beside;
    if (!installedData.empty() && fs::is_directory(installed, failure))
        return installed.lexically_normal();
    // Nothing was found, so the path returned here is not a usable folder.
    return built;
}
