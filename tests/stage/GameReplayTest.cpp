// SPDX-License-Identifier: MIT
#include "app/WorldHash.h"
#include "core/GmSettings.h"
#include "support/TestGame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
struct PlayedGame {
    std::vector<uint64_t> frames;
    int score = 0;
};

// Runs passes from wherever the stage is until its game reaches the result
// screen, noting the world from the first frame of set-up on.
PlayedGame playToResult(TestGame& game, const std::function<void(int)>& keys) {
    PlayedGame played;
    TStage* stage = game.stage;
    int pass = 0;
    bool started = false;
    while (stage->state != TStage::ST_RESULT && pass < 60000) {
        keys(pass++);
        game.pass();
        if (stage->state == TStage::ST_GAME_SETUP) started = true;
        if (started) played.frames.push_back(hashWorld(game.main));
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
    TestGame game("replay");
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
