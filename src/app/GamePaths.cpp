// SPDX-License-Identifier: MIT
#include "app/GamePaths.h"

#include "core/GmSettings.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {
bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isAbsolute(const char* path) {
    return isAbsolutePath(path);
}

std::string withSlash(std::string dir) {
    if (!dir.empty() && !isPathSeparator(dir.back())) dir += '/';
    return dir;
}

bool fits(const std::string& path, size_t size) {
    return path.size() < size;
}
} // namespace

std::string userDataFolder(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and
    // ignored; a relative HOME would put scores wherever the game started.
    if (isAbsolute(xdgDataHome)) return withSlash(xdgDataHome) + "quillowbrant";
    if (isAbsolute(home)) return withSlash(home) + ".local/share/quillowbrant";
    return "";
}

std::string makeUserFolder(const std::string& dir) {
    if (dir.empty()) return "HOME is not set";
    bool madeLast = false;
    for (size_t end = 1; end <= dir.size(); ++end) {
        if (end < dir.size() && !isPathSeparator(dir[end])) continue;
        const std::string part = dir.substr(0, end);
        if (isFolder(part)) continue;
        if (int failure = makeFolder(part.c_str()); failure != 0 && failure != EEXIST)
            return part + ": " + std::strerror(failure);
        madeLast = end == dir.size();
    }
    // A umask that takes the owner's bits away must not lock the user out.
    if (madeLast) chmod(dir.c_str(), 0700);
    if (!isFolder(dir)) return dir + ": not a folder";
    if (!folderWritable(dir.c_str())) return dir + ": " + std::strerror(errno);
    return "";
}

GamePaths findGamePaths(const PathEnvironment& env) {
    GamePaths paths;
    paths.workDir = env.exeDir;
    paths.hiScoreFile = kHiScoreFileName;
    paths.lastPlayFile = kLastPlayFileName;
    if (isFolder(env.exeDir + "data")) return paths;
    std::string installed = env.installedData;
    if (!isAbsolute(installed.c_str())) installed = env.exeDir + installed;
    installed = withSlash(installed);
    // Without the program's own folder (Allegro could not say, and the
    // program was started by a bare name) there is no installed data to find.
    if (env.exeDir.empty() || env.installedData.empty() || !isFolder(installed + "data"))
        return paths;

    paths.installed = true;
    paths.workDir = installed;
    const std::string user = userDataFolder(env.xdgDataHome, env.home);
    paths.problem = makeUserFolder(user);
    // The longest of the two names must fit the settings record's fields.
    if (paths.problem.empty() &&
        !fits(user + "/" + kHiScoreFileName, sizeof GmSettings::hiScoreFile))
        paths.problem = user + ": name too long";
    if (!paths.problem.empty()) {
        paths.hiScoreFile.clear();
        paths.lastPlayFile.clear();
        return paths;
    }
    paths.userDir = withSlash(user);
    paths.hiScoreFile = paths.userDir + kHiScoreFileName;
    paths.lastPlayFile = paths.userDir + kLastPlayFileName;
    return paths;
}

void applyGamePaths(const GamePaths& paths, const std::string& startDir, GmSettings& settings) {
    std::snprintf(settings.hiScoreFile, sizeof settings.hiScoreFile, "%s",
                  paths.hiScoreFile.c_str());
    std::snprintf(settings.lastPlayFile, sizeof settings.lastPlayFile, "%s",
                  paths.lastPlayFile.c_str());
    if (!paths.installed || !settings.replayMode || isAbsolute(settings.replayFile)) return;
    std::strcpy(settings.replayName, settings.replayFile);
    const std::string full = withSlash(startDir) + settings.replayFile;
    if (startDir.empty() || !fits(full, sizeof settings.replayFile)) {
        settings.replayFile[0] = '\0';
        return;
    }
    std::strcpy(settings.replayFile, full.c_str());
}
