#include "ReplayRunner.h"

#include "Pilot.h"

#include "app/PassTimer.h"
#include "app/HeadlessGame.h"
#include "app/WorldHash.h"
#include "core/GmSettings.h"
#include "input/GmInput.h"
#include "input/GmKeyLogger.h"
#include "stage/TStage.h"

#include <allegro.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <system_error>
#include <unistd.h>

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

const char* loaderMeaning(int result) {
    switch (result) {
    case -2:
        return "the event lines run out early or the length cannot be held";
    case -3:
        return "wrong version or a length line without its number";
    default:
        return "rejected";
    }
}

// Resident memory of this process in KiB, from the kernel's page counts; -1 if unknown.
long long residentKiB() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    long long pages = 0, resident = -1;
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void reportMemory(std::FILE* report, long long frame, int tasks) {
    std::fprintf(report, "memory frame=%lld tasks=%d rss_kib=%lld\n", frame, tasks, residentKiB());
    std::fflush(report);
}

fs::path scratchFolder() {
    return fs::temp_directory_path() / ("qbreplay_" + std::to_string(getpid()));
}
} // namespace

std::string checkReplayLog(const std::string& path) {
    std::error_code failure;
    if (!fs::is_regular_file(path, failure)) return path + ": no such log file";
    const auto size = fs::file_size(path, failure);
    if (failure) return path + ": cannot read: " + failure.message();
    if (size > static_cast<uintmax_t>(GmKeyLogger::kMaxLogBytes))
        return path + ": larger than any log (" + std::to_string(size) + " bytes)";
    if (std::FILE* f = std::fopen(path.c_str(), "rb"))
        std::fclose(f);
    else
        return path + ": cannot be opened for reading";
    GmKeyLogger probe;
    const int result = probe.loadE(path.c_str());
    if (result != 0)
        return path + ": damaged log: the loader returned " + std::to_string(result) + " (" +
               loaderMeaning(result) + ")";
    return "";
}

ReplayOutcome runHeadlessGame(const ReplayOptions& options, const fs::path& dataDir,
                              std::FILE* report) {
    ReplayOutcome outcome;
    std::error_code failure;
    // The game runs in the scratch folder: every path from the command line
    // must be made absolute first.
    const fs::path logPath = fs::absolute(options.logPath, failure);
    const fs::path checksumsPath =
        options.checksumsPath.empty() ? fs::path() : fs::absolute(options.checksumsPath, failure);
    if (!options.record) {
        if (logPath.string().size() >= sizeof gSettings->replayFile) {
            outcome.error = logPath.string() + ": path too long for the game's replay name";
            return outcome;
        }
        std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s",
                      logPath.string().c_str());
        gSettings->replayMode = -1;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> checksums(nullptr, std::fclose);
    if (!checksumsPath.empty()) {
        checksums.reset(std::fopen(checksumsPath.string().c_str(), "w"));
        if (!checksums) {
            outcome.error = checksumsPath.string() + ": cannot be written";
            return outcome;
        }
    }

    HeadlessGame game(scratchFolder(), dataDir / "stage.txt", dataDir / "sprite.bmp");
    if (game.error().empty()) game.addStage();
    if (!game.error().empty()) {
        outcome.error = game.error();
        return outcome;
    }
    TStage* stage = game.stage;
    PassTimer timer;
    if (options.timedemo) game.main.passObserver = &timer;

    PressScript script(options.recordSeed);
    Pilot pilot(options.recordSeed);
    PressScript::releaseAll();
    bool playing = false;
    long long pass = 0;
    // A game that never ends would never stop without a limit of its own.
    const long long passLimit = options.frameLimit ? options.frameLimit : 100'000'000LL;
    while (outcome.frames < passLimit) {
        if (options.record) {
            // Z on the title starts the game as a player would; then the script plays.
            if (!playing)
                key[KEY_Z] = stage->state == TStage::ST_TITLE && pass % 2 == 1;
            else if (options.pilot)
                pilot.steer(game.main);
            else
                script.step();
        }
        if (stage->state == TStage::ST_GAME_START) playing = true;
        // Every kept pass costs memory: only a timedemo times and keeps them.
        if (options.timedemo) timer.passStarting();
        game.pass();
        ++pass;
        if (options.timedemo) timer.keepPass(playing);
        if (!playing) {
            if (pass > 1000) {
                outcome.error = "the game did not start";
                break;
            }
            continue;
        }
        ++outcome.frames;
        if (game.main.taskCount > outcome.maxTasks) outcome.maxTasks = game.main.taskCount;
        if (options.memoryEvery &&
            (outcome.frames == 1 || outcome.frames % options.memoryEvery == 0))
            reportMemory(report, outcome.frames, game.main.taskCount);
        if (checksums)
            std::fprintf(checksums.get(), "%lld %d %016" PRIx64 "\n", outcome.frames,
                         game.main.taskCount, hashWorld(game.main));
        if (stage->state == TStage::ST_RESULT) {
            outcome.reachedResult = true;
            break;
        }
    }
    PressScript::releaseAll();
    if (options.memoryEvery && outcome.frames % options.memoryEvery != 0)
        reportMemory(report, outcome.frames, game.main.taskCount);
    outcome.score = gSettings->score;
    if (options.timedemo) {
        game.main.passObserver = nullptr;
        timer.report(report);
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
