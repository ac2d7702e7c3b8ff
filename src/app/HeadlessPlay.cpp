// SPDX-License-Identifier: MIT
#include "app/HeadlessPlay.h"

#include "core/GmSettings.h"
#include "stage/TStage.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace fs = std::filesystem;

PlayResult playToGameOver(HeadlessGame& game, long long frameLimit, PlayHooks* hooks) {
    PlayResult result;
    TStage* stage = game.stage;
    bool playing = false;
    long long pass = 0;
    while (result.frames < frameLimit) {
        if (hooks) hooks->beforePass(game, playing, pass);
        if (stage->state == TStage::ST_GAME_START) playing = true;
        const bool gameOverPass = playing && stage->state == TStage::ST_GAME_OVER;
        if (gameOverPass) result.score = gSettings->score;
        game.pass();
        ++pass;
        if (!playing) {
            if (hooks) hooks->afterPass(game, 0);
            if (pass > 1000) {
                result.error = "the game did not start";
                break;
            }
            continue;
        }
        ++result.frames;
        if (game.main.taskCount > result.maxTasks) result.maxTasks = game.main.taskCount;
        if (hooks) hooks->afterPass(game, result.frames);
        if (gameOverPass) {
            result.gameOver = true;
            break;
        }
    }
    if (!result.gameOver) result.score = gSettings->score;
    result.finalScore = gSettings->score;
    return result;
}

std::string startReplayOf(const fs::path& logPath) {
    const std::string path = logPath.string();
    if (path.size() >= sizeof gSettings->replayFile)
        return path + ": path too long for the game's replay name";
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", path.c_str());
    gSettings->replayMode = -1;
    return "";
}

std::unique_ptr<HeadlessGame> startHeadlessGame(const std::string& scratchPrefix,
                                                const fs::path& dataDir) {
    static std::atomic<unsigned> count{0};
    const fs::path scratch =
        fs::temp_directory_path() /
        (scratchPrefix + "_" + std::to_string(getpid()) + "_" + std::to_string(count++));
    auto game =
        std::make_unique<HeadlessGame>(scratch, dataDir / "stage.txt", dataDir / "sprite.bmp");
    if (game->error().empty()) game->addStage();
    return game;
}
