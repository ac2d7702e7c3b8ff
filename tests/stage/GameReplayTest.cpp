#include "core/GmSettings.h"
#include "support/HeadlessGame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <typeinfo>
#include <vector>

namespace {
// One value per frame standing for the whole world: every task's type,
// position, box, angle, scale and dead flag, and the score.
uint64_t worldHash(const GmMain& main) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (const GmTask* t = main.head; t; t = t->next) {
        mix(typeid(*t).hash_code());
        for (fixed v : {t->x, t->y, t->w, t->h, t->angle, t->scale}) mix(static_cast<uint32_t>(v));
        mix(static_cast<uint32_t>(t->dead));
    }
    mix(static_cast<uint32_t>(gSettings->score));
    return h;
}

struct PlayedGame {
    std::vector<uint64_t> frames;
    int score = 0;
};

// Runs passes from wherever the stage is until its game reaches the result
// screen, noting the world from the first frame of set-up on.
PlayedGame playToResult(HeadlessGame& game, const std::function<void(int)>& keys) {
    PlayedGame played;
    TStage* stage = game.stage;
    int pass = 0;
    bool started = false;
    while (stage->state != TStage::ST_RESULT && pass < 60000) {
        keys(pass++);
        game.pass();
        if (stage->state == TStage::ST_GAME_SETUP) started = true;
        if (started) played.frames.push_back(worldHash(game.main));
    }
    played.score = gSettings->score;
    return played;
}

// A fixed script of presses and releases from a private generator, so the
// live game is the same on every run of the test.
struct KeyScript {
    uint32_t state = 12345;
    void operator()(int) {
        static const int keys[] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_C};
        state = state * 1103515245u + 12345u;
        if ((state >> 16) % 6 != 0) return;
        int k = keys[(state >> 20) % 7];
        key[k] = !key[k];
    }
};

void expectSameGame(const PlayedGame& a, const PlayedGame& b) {
    EXPECT_EQ(a.score, b.score);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i)
        ASSERT_EQ(a.frames[i], b.frames[i]) << "worlds part at frame " << i;
}
} // namespace

TEST(GameReplay, ALiveGameAndTwoReplaysOfItsLogAreTheSameGame) {
    HeadlessGame game("replay");
    ASSERT_NE(game.addStage(), nullptr);
    game.pass();
    key[KEY_Z] = 1;
    game.pass();
    key[KEY_Z] = 0;
    KeyScript script;
    PlayedGame live = playToResult(game, std::ref(script));
    ASSERT_EQ(game.stage->state, TStage::ST_RESULT) << "the scripted game never ended";
    for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;
    ASSERT_GT(live.frames.size(), 200u);
    std::printf("live game: %zu frames, score %d\n", live.frames.size(), live.score);

    // Back to the title, then replay the saved log twice in a row.
    game.passes(61);
    game.tap(KEY_Z);
    gSettings->replayMode = -1;
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", "LASTPLAY.log");
    auto noKeys = [](int) {};
    PlayedGame first = playToResult(game, noKeys);
    game.passes(61);
    game.tap(KEY_Z);
    PlayedGame second = playToResult(game, noKeys);

    expectSameGame(live, first);
    expectSameGame(first, second);
}
