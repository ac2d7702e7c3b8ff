// SPDX-License-Identifier: MIT
// Pause and fast-forward through the game's own frame control, headless: the
// keys and the focus come from the test instead of Allegro, the paused wait
// does not sleep.
#include "app/PlayControl.h"
#include "app/WorldHash.h"
#include "core/GmSettings.h"
#include "gfx/FocusWatch.h"
#include "input/GmKeyLogger.h"
#include "support/TestGame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {
PauseKeySample gKeys;

// The sample as the test set it; a press is seen by one sample only.
PauseKeySample scriptedKeys() {
    PauseKeySample now = gKeys;
    gKeys.pPressed = false;
    return now;
}
void noSleep() {}

// Installs the control in the game with the test's keys and the real focus
// watch (the test calls noteFocusLost for the window system).
PlayControl* installControl(TestGame& game) {
    gKeys = {};
    takeFocusLost();
    auto* control = new PlayControl(game.main, {scriptedKeys, takeFocusLost, noSleep});
    delete game.main.frameControl;
    game.main.frameControl = control;
    return control;
}

// The world after every pass, as the replay runner's checksum file has it.
struct PassHashes : PassObserver {
    explicit PassHashes(GmMain& m) : main(m) { main.passObserver = this; }
    ~PassHashes() override { main.passObserver = nullptr; }
    void phaseDone(Phase phase) override {
        if (phase == PASS_DONE) hashes.push_back(hashWorld(main));
    }
    GmMain& main;
    std::vector<uint64_t> hashes;
};

// The scripted player of GameReplayTest: presses and releases from a private
// generator, one step per pass of the game.
struct KeyScript {
    uint32_t state = 12345;
    void step() {
        static const int keys[] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_C};
        state = state * 1103515245u + 12345u;
        if ((state >> 16) % 6 != 0) return;
        int k = keys[(state >> 20) % 7];
        key[k] = !key[k];
    }
};

void startLiveGame(TestGame& game) {
    ASSERT_NE(game.addStage(), nullptr);
    game.main.runFrame();
    key[KEY_Z] = 1;
    game.main.runFrame();
    key[KEY_Z] = 0;
}

struct Pause {
    int atPass;
    bool byFocus;
};

// Plays the scripted game to its result screen, pausing for 100 frames at the
// given passes; returns the world after every pass of play.
std::vector<uint64_t> playLive(TestGame& game, const std::vector<Pause>& pauses) {
    PlayControl* control = installControl(game);
    startLiveGame(game);
    PassHashes seen(game.main);
    KeyScript script;
    int pass = 0;
    size_t next = 0;
    while (game.stage->state != TStage::ST_RESULT && pass < 60000) {
        if (next < pauses.size() && pauses[next].atPass == pass) {
            if (pauses[next].byFocus)
                noteFocusLost();
            else
                gKeys.pPressed = true;
            ++next;
            const uint64_t before = hashWorld(game.main);
            const int logged = game.main.input->keyLogger->framesSince;
            BITMAP* back = game.main.gfx->backBuffer;
            std::vector<uint8_t> pixels(back->line[0], back->line[0] + back->w * back->h * 4);
            const size_t passes = seen.hashes.size();
            for (int i = 0; i < 100; ++i) game.main.runFrame();
            EXPECT_TRUE(control->paused());
            // Nothing ran: the world, its random streams, the logger's frame
            // count and the back buffer are as they were.
            EXPECT_EQ(seen.hashes.size(), passes);
            EXPECT_EQ(hashWorld(game.main), before);
            EXPECT_EQ(game.main.input->keyLogger->framesSince, logged);
            EXPECT_EQ(back, game.main.gfx->backBuffer);
            EXPECT_EQ(0, std::memcmp(pixels.data(), back->line[0], pixels.size()));
            gKeys.pPressed = true;
            game.main.runFrame();
            EXPECT_FALSE(control->paused());
        }
        script.step();
        game.main.runFrame();
        ++pass;
    }
    EXPECT_EQ(next, pauses.size()) << "the game ended before every pause";
    for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;
    return seen.hashes;
}

// Watches the log saved by the game in its folder, with F held (fast-forward)
// during the frames the predicate names; returns the world after every pass
// up to the result screen.
template <class Hold> std::vector<uint64_t> replay(TestGame& game, Hold fastForward) {
    game.passes(61);
    game.tap(KEY_Z);
    gSettings->replayMode = -1;
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", "LASTPLAY.log");
    PassHashes seen(game.main);
    std::vector<uint64_t> upToResult;
    int frame = 0;
    while (game.stage->state != TStage::ST_RESULT && frame < 60000) {
        key[KEY_F] = fastForward(frame++) ? 1 : 0;
        const size_t before = seen.hashes.size();
        game.main.runFrame();
        EXPECT_EQ(seen.hashes.size() - before, key[KEY_F] && game.main.fastForward ? 4u : 1u);
    }
    key[KEY_F] = 0;
    return seen.hashes;
}
} // namespace

TEST(PauseFastForward, APausedLiveGameIsTheGameUnpausedAndItsLogReplaysIt) {
    std::vector<uint64_t> unpaused;
    {
        TestGame game("unpaused");
        unpaused = playLive(game, {});
    }
    ASSERT_GT(unpaused.size(), 400u);
    TestGame game("paused");
    std::vector<uint64_t> paused = playLive(game, {{50, false}, {150, true}, {300, false}});
    EXPECT_EQ(paused, unpaused);
    // The saved log replays to the same worlds, pass for pass. The replay
    // runs passes of the title first; both records end on the pass that
    // reaches the result screen, so the game is the replay's tail.
    std::vector<uint64_t> replayed = replay(game, [](int) { return false; });
    ASSERT_GE(replayed.size(), unpaused.size());
    replayed.erase(replayed.begin(), replayed.end() - static_cast<long>(unpaused.size()));
    EXPECT_EQ(replayed, unpaused);
}

TEST(PauseFastForward, AReplayFastForwardedInStretchesIsTheSameReplay) {
    TestGame game("fastforward");
    playLive(game, {});
    std::vector<uint64_t> plain = replay(game, [](int) { return false; });
    std::vector<uint64_t> fast = replay(game, [](int frame) { return (frame / 40) % 2 == 1; });
    // Fast-forward may run up to three passes beyond the result screen.
    ASSERT_GE(fast.size(), plain.size());
    ASSERT_LE(fast.size(), plain.size() + 3);
    fast.resize(plain.size());
    EXPECT_EQ(fast, plain);
}

TEST(PauseFastForward, KeysOnlyActInTheirPlaces) {
    TestGame game("places");
    PlayControl* control = installControl(game);
    ASSERT_NE(game.addStage(), nullptr);
    // The title: P neither pauses nor is kept for the game.
    game.main.runFrame();
    gKeys.pPressed = true;
    noteFocusLost();
    EXPECT_EQ(control->passesForNextFrame(), 1);
    EXPECT_FALSE(control->paused());
    key[KEY_Z] = 1;
    game.main.runFrame();
    key[KEY_Z] = 0;
    game.passes(3);
    ASSERT_EQ(game.stage->state, TStage::ST_PLAY);
    // A live game: F and Tab do nothing.
    key[KEY_F] = 1;
    key[KEY_TAB] = 1;
    EXPECT_EQ(control->passesForNextFrame(), 1);
    key[KEY_F] = 0;
    key[KEY_TAB] = 0;
    // Q while paused resumes, and the stage then abandons the game.
    gKeys.pPressed = true;
    EXPECT_EQ(control->passesForNextFrame(), 0);
    key[KEY_Q] = 1;
    EXPECT_TRUE(control->waitWhilePaused());
    EXPECT_FALSE(control->paused());
    game.main.runFrame();
    key[KEY_Q] = 0;
    EXPECT_EQ(game.stage->state, TStage::ST_TO_TITLE);
    // Esc while paused ends the loop.
    game.passes(4);
    key[KEY_Z] = 1;
    game.main.runFrame();
    key[KEY_Z] = 0;
    game.passes(3);
    ASSERT_EQ(game.stage->state, TStage::ST_PLAY);
    gKeys.pPressed = true;
    EXPECT_EQ(control->passesForNextFrame(), 0);
    key[KEY_ESC] = 1;
    EXPECT_FALSE(game.main.runFrame());
    key[KEY_ESC] = 0;
}

TEST(PauseFastForward, APBoundToAButtonLeavesPauseToThePauseKey) {
    TestGame game("bound");
    game.main.input->binding[2][4] = KEY_P;
    PlayControl* control = installControl(game);
    startLiveGame(game);
    game.passes(3);
    ASSERT_EQ(game.stage->state, TStage::ST_PLAY);
    gKeys.pPressed = true;
    EXPECT_EQ(control->passesForNextFrame(), 1);
    gKeys.pauseDown = true;
    EXPECT_EQ(control->passesForNextFrame(), 0);
    gKeys.pauseDown = false;
    EXPECT_TRUE(control->waitWhilePaused());
    EXPECT_FALSE(control->paused());
}

TEST(PauseFastForward, AReplayGoesOnWhenTheFocusIsLostButPausesOnP) {
    TestGame game("replayfocus");
    playLive(game, {});
    // A fresh control: its pause key state starts from this replay.
    PlayControl* control = installControl(game);
    game.passes(61);
    game.tap(KEY_Z);
    gSettings->replayMode = -1;
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", "LASTPLAY.log");
    for (int i = 0; i < 10 && game.stage->state != TStage::ST_PLAY; ++i) game.main.runFrame();
    ASSERT_EQ(game.stage->state, TStage::ST_PLAY);
    noteFocusLost();
    EXPECT_EQ(control->passesForNextFrame(), 1);
    gKeys.pPressed = true;
    EXPECT_EQ(control->passesForNextFrame(), 0);
    EXPECT_TRUE(control->paused());
}
