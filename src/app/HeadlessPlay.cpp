// SPDX-License-Identifier: MIT
#include "app/HeadlessPlay.h"

#include "app/PlayProgress.h"
#include "core/GmSettings.h"
#include "stage/TStage.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace fs = std::filesystem;

PlayResult playToGameOver(HeadlessGame& game, long long frameLimit, PlayHooks* hooks) {
    PlayResult result;
    // The stage is read without a null check, so the caller must have seen an empty error() first.
    TStage* stage = game.stage;
    PlayProgress progress;
    bool started = false;
    long long pass = 0;
    while (result.frames < frameLimit) {
        if (hooks) {
            hooks->beforePass(game, started, pass);
            if (!hooks->keepPlaying()) break;
        }
        progress.beforePass(stage->state, gSettings->score);
        // Stays true once set, so a later pass outside play can be told from a title screen that
        // has not started yet.
        started = started || progress.inGame();
        game.pass();
        ++pass;
        if (!progress.afterPass()) {
            if (hooks) hooks->afterPass(game, 0);
            // A game that went back to the title without its game over
            // (abandoned with Q) has nothing more to count.
            if (started) break;
            // Frames stay 0 until play begins, so frameLimit cannot end this wait. The count is
            // already raised here: pass 1000 still continues, pass 1001 gives up.
            if (pass > 1000) {
                result.error = "the game did not start";
                break;
            }
            continue;
        }
        result.frames = progress.frames();
        if (game.main.taskCount > result.maxTasks) result.maxTasks = game.main.taskCount;
        if (hooks) hooks->afterPass(game, result.frames);
        if (progress.gameOver()) {
            result.gameOver = true;
            result.score = progress.gameOverScore();
            break;
        }
    }
    // Reached without game over by the frame limit, a hook's stop, an abandoned game or a failed
    // start.
    if (!result.gameOver) result.score = gSettings->score;
    result.finalScore = gSettings->score;
    return result;
}

std::string startReplayOf(const fs::path& logPath) {
    const std::string path = logPath.string();
    // Equal length is refused too, since the terminating null needs a byte; snprintf would
    // otherwise cut the path silently. Returning here leaves the settings untouched.
    if (path.size() >= sizeof gSettings->replayFile)
        return path + ": path too long for the game's replay name";
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", path.c_str());
    // The caption names the log as a player names it in its own folder,
    // not by the absolute path the scratch folder makes necessary.
    std::snprintf(gSettings->replayName, sizeof gSettings->replayName, "%s",
                  logPath.filename().string().c_str());
    gSettings->replayMode = -1;
    return "";
}

std::unique_ptr<HeadlessGame> startHeadlessGame(const std::string& scratchPrefix,
                                                const fs::path& dataDir) {
    static std::atomic<unsigned> count{0};
    // The process id separates concurrent processes, the count separates games within one: prefix
    // qb in process 4321 gives qb_4321_0, then qb_4321_1.
    const fs::path scratch =
        fs::temp_directory_path() /
        (scratchPrefix + "_" + std::to_string(getpid()) + "_" + std::to_string(count++));
    auto game =
        std::make_unique<HeadlessGame>(scratch, dataDir / "stage.txt", dataDir / "sprite.bmp");
    // A failed game is still returned, never null, with the reason in error().
    if (game->error().empty()) game->addStage();
    return game;
}
