// SPDX-License-Identifier: MIT
// One main-loop pass at the task ceiling (GmMain::kMaxTasks = 512): the
// player, the background with the glow filter, and enemies, both kinds of
// bullets and burst pieces around the player, all on screen and many
// overlapping. Before every pass (untimed) the list is topped up to the
// ceiling again, so each timed pass updates, draws and collides 512 tasks.
// Reports the whole pass and its update, draw (filter included) and
// collision phases: mean, 99th percentile and worst in microseconds, and the
// pass as a share of the 16 ms frame. On a shared machine the worst pass
// mostly measures the scheduler; the 99th percentile is the steadier figure.
#include "app/HeadlessGame.h"
#include "app/PassTimer.h"
#include "actors/ActorSupport.h"
#include "actors/TDBul.h"
#include "actors/TPBul.h"
#include "actors/TPlayer.h"
#include "actors/TShilu.h"
#include "actors/TZakoRed.h"
#include "core/GmSettings.h"
#include "gfx/GmGfx.h"
#include "gfx/TBackground.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {
GmSettings gBenchSettings;

void startHeadless() {
    static bool started = false;
    if (started) return;
    installHeadlessAllegro();
    std::memset(&gBenchSettings, 0, sizeof gBenchSettings);
    gBenchSettings.setDefaults();
    gSettings = &gBenchSettings;
    started = true;
}

// A fixed walk over the scene's area, so every run builds the same scene.
struct ScenePlacer {
    unsigned state = 2024;
    fixed near(fixed centre, int spread) {
        state = state * 1103515245u + 12345u;
        return centre + itofix(static_cast<int>((state >> 16) % (2 * spread)) - spread);
    }
};

void topUp(GmMain& main, ScenePlacer& place) {
    TPlayer* player = main.findTask<TPlayer>();
    if (!player) {
        player = TPlayer::createN(&main);
        adoptTask(&main, player);
    }
    if (!player) return;
    // Kept at its starting three lives: the scene never loses its player,
    // and it draws the life dots a game would.
    player->lives = 3;
    int kind = 0;
    while (main.taskCount < GmMain::kMaxTasks) {
        const fixed x = place.near(player->x, 150), y = place.near(player->y, 110);
        const fixed angle = itofix(kind * 37 & 255);
        GmTask* task = nullptr;
        switch (kind++ % 4) {
        case 0:
            task = TZakoRed::createN(&main, x, y);
            break;
        case 1:
            task = TDBul::createN(&main, x, y, 0, 0, angle, itofix(2));
            break;
        case 2:
            task = TPBul::createN(&main, x, y, 0, 0, angle, itofix(3));
            break;
        default:
            task = TShilu::createN(&main, x, y, makecol(255, 200, 64), 0, itofix(2));
            break;
        }
        if (!adoptTask(&main, task)) break;
    }
}

void BM_PassAtCeiling(benchmark::State& state) {
    startHeadless();
    HeadlessGame game(std::filesystem::temp_directory_path() /
                          ("qb_bench_" + std::to_string(getpid())),
                      QB_SOURCE_DIR "/assets/stage/stage.txt", QB_GAME_DIR "/data/sprite.bmp");
    if (!game.error().empty()) {
        state.SkipWithError(game.error().c_str());
        return;
    }
    // The game's play settings: trails kept, filter at the stage's strength.
    game.main.gfx->iFade = -1;
    game.main.gfx->iFilterRatio = 4;
    adoptTask(&game.main, TBackground::createN(&game.main));
    ScenePlacer place;
    PassTimer timer;
    game.main.passObserver = &timer;
    for (auto _ : state) {
        topUp(game.main, place);
        if (game.main.taskCount != GmMain::kMaxTasks) {
            state.SkipWithError("the scene did not reach the ceiling");
            break;
        }
        timer.passStarting();
        game.pass();
        timer.keepPass(true);
        state.SetIterationTime(timer.lastPassUs() / 1e6);
    }
    game.main.passObserver = nullptr;
    static const char* const names[] = {"pass", "update", "draw", "collide"};
    for (int c = 0; c < PassTimer::kColumns; ++c) {
        const auto f = timer.figures(static_cast<PassTimer::Column>(c));
        state.counters[std::string(names[c]) + "_mean_us"] = f.meanUs;
        state.counters[std::string(names[c]) + "_worst_us"] = f.maxUs;
        state.counters[std::string(names[c]) + "_p99_us"] = f.p99Us;
    }
    const auto pass = timer.figures(PassTimer::PASS);
    state.counters["mean_share_16ms_pct"] = pass.meanUs / 160.0;
    state.counters["worst_share_16ms_pct"] = pass.maxUs / 160.0;
}
BENCHMARK(BM_PassAtCeiling)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
} // namespace
