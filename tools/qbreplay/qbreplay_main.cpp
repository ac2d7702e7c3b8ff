// SPDX-License-Identifier: MIT
// qbreplay: replays a recorded game headless with the game's own library and
// prints its score, or records a game with generated button presses. See
// ReplayRunner.h for what a run does and ReplayOptions.h for the command line.
// Exit status 0 on success, 1 for a bad command line, a log that cannot be
// replayed, or a run that failed.
#include "ReplayOptions.h"
#include "ReplayRunner.h"

#include "app/ReplayVerification.h"
#include "app/ToolPaths.h"

#include "core/GmSettings.h"
#include "gfx/PixelLayout.h"

#include <QbVersion.h>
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
// "verified score=S frames=F log_score=L" or "rejected ... (reason)"; 0 when verified.
int printVerdict(const ReplayOptions& options, const fs::path& dataDir, std::FILE* results) {
    const ReplayVerdict verdict =
        options.frameLimit ? verifyReplayLog(options.logPath, dataDir, options.frameLimit)
                           : verifyReplayLog(options.logPath, dataDir);
    std::fprintf(results, "%s score=%d frames=%lld log_score=%d%s%s%s\n",
                 verdict.verified ? "verified" : "rejected", verdict.score, verdict.frames,
                 verdict.logScore, verdict.verified ? "" : " (", verdict.reason.c_str(),
                 verdict.verified ? "" : ")");
    return verdict.verified ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    ReplayOptions options;
    const std::string wrong = parseReplayOptions(argc, argv, options);
    if (!wrong.empty()) {
        std::fprintf(stderr, "qbreplay: %s\n%s", wrong.c_str(), kReplayUsage);
        return 1;
    }
    if (options.help) {
        std::fputs(kReplayUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("qbreplay %s\n", QB_VERSION);
        return 0;
    }
    const fs::path dataDir = options.dataDir.empty()
                                 ? toolDataFolder(ownExecutable(argv[0]), QB_INSTALLED_DATA_DIR)
                                 : fs::absolute(options.dataDir);

    set_uformat(U_ASCII);
    if (installHeadlessAllegro() != 0) {
        std::fprintf(stderr, "qbreplay: cannot start Allegro\n");
        return 1;
    }
    // Defaults as at start-up; the high-score table stays empty and is never saved.
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;

    // A verification reports a refused log as its verdict.
    if (!options.record && !options.verify) {
        const std::string bad = checkReplayLog(options.logPath);
        if (!bad.empty()) {
            std::fprintf(stderr, "qbreplay: %s: %s\n", options.logPath.c_str(), bad.c_str());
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
    if (options.verify) return printVerdict(options, dataDir, results);
    const ReplayOutcome outcome = runHeadlessGame(options, dataDir, results);
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "qbreplay: %s\n", outcome.error.c_str());
        return 1;
    }
    std::fprintf(results, "%s score=%d frames=%lld max_tasks=%d final=%d%s\n",
                 options.record ? "recorded" : "replayed", outcome.score, outcome.frames,
                 outcome.maxTasks, outcome.finalScore,
                 outcome.reachedResult ? "" : " (stopped before game over)");
    return 0;
}
