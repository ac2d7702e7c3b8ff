// qbreplay: replays a recorded game headless with the game's own library and
// prints its score, or records a game with generated button presses. See
// ReplayRunner.h for what a run does and ReplayOptions.h for the command line.
// Exit status 0 on success, 1 for a bad command line, a log that cannot be
// replayed, or a run that failed.
#include "ReplayOptions.h"
#include "ReplayRunner.h"

#include "core/GmSettings.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

#ifndef QB_INSTALLED_DATA_DIR
#define QB_INSTALLED_DATA_DIR ""
#endif

namespace {
// The built game's data folder, build/game/data, sits beside this program;
// an installed qbreplay reads the installed game's data, found from its own
// folder through the path the build fixed.
fs::path defaultDataDir(const char* argv0) {
    std::error_code failure;
    fs::path exe = fs::read_symlink("/proc/self/exe", failure);
    if (failure) exe = fs::absolute(argv0, failure);
    const fs::path built = exe.parent_path() / "game" / "data";
    const fs::path installed = exe.parent_path() / QB_INSTALLED_DATA_DIR / "data";
    if (!fs::is_directory(built, failure) && *QB_INSTALLED_DATA_DIR &&
        fs::is_directory(installed, failure))
        return installed.lexically_normal();
    return built;
}
} // namespace

int main(int argc, char** argv) {
    ReplayOptions options;
    const std::string wrong = parseReplayOptions(argc, argv, options);
    if (!wrong.empty()) {
        std::fprintf(stderr, "qbreplay: %s\n%s", wrong.c_str(), kReplayUsage);
        return 1;
    }
    const fs::path dataDir =
        options.dataDir.empty() ? defaultDataDir(argv[0]) : fs::absolute(options.dataDir);

    set_uformat(U_ASCII);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "qbreplay: cannot start Allegro\n");
        return 1;
    }
    // Defaults as at start-up; the high-score table stays empty and is never saved.
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;

    if (!options.record) {
        const std::string bad = checkReplayLog(options.logPath);
        if (!bad.empty()) {
            std::fprintf(stderr, "qbreplay: %s\n", bad.c_str());
            return 1;
        }
    }
    // The game's own progress lines would bury the result: from here on
    // they go to stderr and only the results reach standard output.
    std::fflush(stdout);
    std::FILE* results = nullptr;
    if (int resultFd = dup(STDOUT_FILENO); resultFd >= 0) {
        results = fdopen(resultFd, "w");
        if (results) dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    if (!results) results = stdout;
    const ReplayOutcome outcome = runHeadlessGame(options, dataDir, results);
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "qbreplay: %s\n", outcome.error.c_str());
        return 1;
    }
    std::fprintf(results, "%s score=%d frames=%lld max_tasks=%d%s\n",
                 options.record ? "recorded" : "replayed", outcome.score, outcome.frames,
                 outcome.maxTasks,
                 outcome.reachedResult ? "" : " (stopped before the result screen)");
    return 0;
}
