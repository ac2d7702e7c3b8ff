// SPDX-License-Identifier: MIT
#include "ReplayRunner.h"

#include "Pilot.h"
#include "PngWriter.h"

#include "app/HeadlessGame.h"
#include "app/HeadlessPlay.h"
#include "app/PassTimer.h"
#include "app/WorldHash.h"
#include "core/GmSettings.h"
#include "gfx/FrameImage.h"
#include "gfx/GmGfx.h"
#include "input/GmInput.h"
#include "input/GmKeyLogger.h"
#include "platform/Process.h"
#include "stage/TStage.h"

#include <allegro.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The recording's buttons: a small generator of its own, so the game's
// random streams see exactly what they would in a live game.
class PressScript {
  public:
    explicit PressScript(unsigned seed) : state_(seed * 2654435761u + 1u) {}
    // About one change in six frames: a held button is released, a free one pressed.
    void step() {
        static const int buttons[] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_C};
        state_ = state_ * 1103515245u + 12345u;
        if ((state_ >> 16) % 6 != 0) return;
        const int k = buttons[(state_ >> 20) % 7];
        key[k] = !key[k];
    }
    static void releaseAll() {
        for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;
    }

  private:
    unsigned state_;
};

// The process's CPU time so far, so a reader can time stretches of a game.
void reportMemory(std::FILE* report, long long frame, int tasks) {
    std::fprintf(report, "memory frame=%lld tasks=%d rss_kib=%lld cpu_s=%.3f\n", frame, tasks,
                 residentMemoryKiB(), static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
    std::fflush(report);
}

// What qbreplay adds to the shared loop: the recording's presses, the
// timedemo's clock, the memory lines and the checksum file.
class RunnerHooks final : public PlayHooks {
  public:
    RunnerHooks(const ReplayOptions& options, std::FILE* report, std::FILE* checksums)
        : options_(options), report_(report), checksums_(checksums), script_(options.recordSeed),
          pilot_(options.recordSeed) {
        if (options.timedemo) timer.emplace();
    }

    void beforePass(HeadlessGame& game, bool playing, long long pass) override {
        if (options_.record) {
            // Z on the title starts the game as a player would; then the script plays.
            if (!playing)
                key[KEY_Z] = game.stage->state == TStage::ST_TITLE && pass % 2 == 1;
            else if (options_.pilot)
                pilot_.steer(game.main);
            else
                script_.step();
        }
        if (timer) timer->passStarting();
    }

    void afterPass(HeadlessGame& game, long long frame) override {
        // Every kept pass costs memory: only a timedemo times and keeps them.
        if (timer) timer->keepPass(frame > 0 && frame >= options_.timeFrom);
        if (frame == 0) return;
        for (const ReplayOptions::Image& image : images_)
            if (image.frame == frame &&
                !writePng(image.path, game.main.gfx->iWidth, game.main.gfx->iHeight, shown_))
                imageError = image.path + ": cannot be written";
        if (options_.memoryEvery && (frame == 1 || frame % options_.memoryEvery == 0))
            reportMemory(report_, frame, game.main.taskCount);
        if (checksums_) std::fprintf(checksums_, "%s\n", checksumLine(frame, game.main).c_str());
    }

    // Keeps a copy of every frame shown, for --image: the frame's number is
    // known only once its pass is over.
    void watchFrames(GmGfx& gfx, const std::vector<ReplayOptions::Image>& images) {
        images_ = images;
        if (images_.empty()) return;
        shown_.resize(static_cast<size_t>(gfx.iWidth) * gfx.iHeight * 4);
        gfx.frameShown = [this, &gfx](const BITMAP* shown) {
            copyRgba(shown, GmGfx::kMargin, GmGfx::kMargin, gfx.iWidth, gfx.iHeight, shown_.data());
        };
    }

    std::optional<PassTimer> timer;
    std::string imageError;

  private:
    const ReplayOptions& options_;
    std::FILE* report_;
    std::FILE* checksums_;
    PressScript script_;
    Pilot pilot_;
    std::vector<ReplayOptions::Image> images_;
    std::vector<uint8_t> shown_;
};
} // namespace

ReplayOutcome runHeadlessGame(const ReplayOptions& options, const fs::path& dataDir,
                              std::FILE* report) {
    ReplayOutcome outcome;
    std::error_code failure;
    // The game runs in the scratch folder: every path from the command line
    // must be made absolute first.
    const fs::path logPath = fs::absolute(options.logPath, failure);
    const fs::path checksumsPath =
        options.checksumsPath.empty() ? fs::path() : fs::absolute(options.checksumsPath, failure);
    std::vector<ReplayOptions::Image> images = options.images;
    for (ReplayOptions::Image& image : images)
        image.path = fs::absolute(image.path, failure).string();
    if (!options.record) {
        outcome.error = startReplayOf(logPath);
        if (!outcome.error.empty()) return outcome;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> checksums(nullptr, std::fclose);
    if (!checksumsPath.empty()) {
        checksums.reset(std::fopen(checksumsPath.string().c_str(), "wb"));
        if (!checksums) {
            outcome.error = checksumsPath.string() + ": cannot be written";
            return outcome;
        }
    }

    const std::unique_ptr<HeadlessGame> started = startHeadlessGame("qbreplay", dataDir);
    HeadlessGame& game = *started;
    if (!game.error().empty()) {
        outcome.error = game.error();
        return outcome;
    }
    game.main.drawing = options.drawing;
    RunnerHooks hooks(options, report, checksums.get());
    if (hooks.timer) game.main.passObserver = &*hooks.timer;
    hooks.watchFrames(*game.main.gfx, images);

    PressScript::releaseAll();
    // A game that never ends would never stop without a limit of its own.
    const PlayResult played =
        playToGameOver(game, options.frameLimit ? options.frameLimit : 100'000'000LL, &hooks);
    PressScript::releaseAll();
    game.main.gfx->frameShown = nullptr;
    outcome.error = played.error.empty() ? hooks.imageError : played.error;
    outcome.score = played.score;
    outcome.finalScore = played.finalScore;
    outcome.frames = played.frames;
    outcome.maxTasks = played.maxTasks;
    outcome.reachedResult = played.gameOver;
    if (options.memoryEvery && outcome.frames % options.memoryEvery != 0)
        reportMemory(report, outcome.frames, game.main.taskCount);
    if (hooks.timer) {
        game.main.passObserver = nullptr;
        hooks.timer->report(report);
        std::fprintf(report, "timedemo peak_tasks=%d\n", outcome.maxTasks);
    }
    if (checksums && std::fflush(checksums.get()) != 0)
        outcome.error = checksumsPath.string() + ": cannot be written";

    if (options.record && outcome.error.empty()) {
        // At game over the stage saved its log through the game's own path
        // into the scratch folder; cut short, the running log is saved now.
        int saved = -1;
        if (outcome.reachedResult) {
            fs::copy_file(gSettings->lastPlayFile, logPath, fs::copy_options::overwrite_existing,
                          failure);
            saved = failure ? -1 : 0;
        } else if (game.main.input) {
            saved = game.main.input->saveKeyLogE(logPath.string().c_str());
        }
        if (saved != 0) outcome.error = logPath.string() + ": the log could not be saved";
    }
    return outcome;
}
