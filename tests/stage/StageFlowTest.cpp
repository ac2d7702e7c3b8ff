// SPDX-License-Identifier: MIT
#include "actors/TPlayer.h"
#include "actors/TZakoRed.h"
#include "core/GmSettings.h"
#include "core/Random.h"
#include "gfx/TBackground.h"
#include "input/GmKeyLogger.h"
#include "stage/TMessage.h"
#include "support/TestGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {
namespace fs = std::filesystem;

struct StageFlow : testing::Test {
    TestGame game{testing::UnitTest::GetInstance()->current_test_info()->name()};
    TStage* stage = nullptr;

    void SetUp() override {
        stage = game.addStage();
        ASSERT_NE(stage, nullptr);
        game.pass(); // the title enters
        ASSERT_EQ(stage->state, TStage::ST_TITLE);
    }

    int taskCount() const { return game.main.taskCount; }
    TPlayer* player() const { return game.main.findTask<TPlayer>(); }

    // From the title into play with a tap of Z.
    void startLiveGame() {
        game.tap(KEY_Z);
        game.passes(2);
        ASSERT_EQ(stage->state, TStage::ST_PLAY);
    }
    // The player loses its last life at once.
    void losePlayer() {
        ASSERT_NE(player(), nullptr);
        player()->lives = 0;
        for (int i = 0; i < 3 && stage->state != TStage::ST_RESULT; ++i) game.pass();
        ASSERT_EQ(stage->state, TStage::ST_RESULT);
    }
};
} // namespace

// Menu events as sequences of presses on the title, with where they leave it.
TEST(StageMenu, PressesMoveTheCursorAndChooseEntries) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        int state;
        int cursor;
        bool closeRequested;
    };
    const int title = TStage::ST_TITLE, start = TStage::ST_GAME_START;
    const Case cases[] = {
        {"Z starts", {KEY_Z}, start, 0, false},
        {"X starts", {KEY_X}, start, 0, false},
        {"C does nothing", {KEY_C}, title, 0, false},
        {"up moves to exit", {KEY_UP}, title, 1, false},
        {"up twice wraps to start", {KEY_UP, KEY_UP}, title, 0, false},
        {"down moves to exit", {KEY_DOWN}, title, 1, false},
        {"down twice wraps", {KEY_DOWN, KEY_DOWN}, title, 0, false},
        {"left and right change nothing", {KEY_LEFT, KEY_RIGHT, KEY_RIGHT}, title, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game("menu");
        TStage* stage = game.addStage();
        ASSERT_NE(stage, nullptr);
        game.pass();
        for (int code : c.codes) stage->keyDown(code);
        EXPECT_EQ(stage->state, c.state);
        EXPECT_EQ(stage->menuCursor, c.cursor);
        EXPECT_EQ(stage->menuLevel, 0);
        EXPECT_EQ(gSettings->level, 0);
        EXPECT_EQ(gSettings->type, 0);
        EXPECT_EQ(isCloseRequested() != 0, c.closeRequested);
    }
}

// The close flag never clears, so choosing exit runs in a test of its own.
TEST(StageMenuExit, ExitEntryRequestsClose) {
    TestGame game("exit");
    TStage* stage = game.addStage();
    game.pass();
    stage->keyDown(KEY_UP);
    stage->keyDown(KEY_X);
    EXPECT_NE(isCloseRequested(), 0);
    EXPECT_EQ(stage->state, TStage::ST_TITLE);
}

TEST_F(StageFlow, KeysOutsideTheTitleDoNothing) {
    startLiveGame();
    stage->keyDown(KEY_UP);
    stage->keyDown(KEY_Z);
    EXPECT_EQ(stage->menuCursor, 0);
    EXPECT_EQ(stage->state, TStage::ST_PLAY);
}

TEST_F(StageFlow, StartingAGameMakesPlayerBackgroundAndRecording) {
    key[KEY_Z] = 1;
    game.pass(); // the press reaches the menu during this pass's input poll
    key[KEY_Z] = 0;
    EXPECT_EQ(stage->state, TStage::ST_GAME_START);
    game.pass();
    EXPECT_EQ(stage->state, TStage::ST_GAME_SETUP);
    EXPECT_EQ(game.main.gfx->iFade, -1);
    EXPECT_EQ(game.main.gfx->iFilterRatio, 4);
    EXPECT_EQ(game.main.gfx->iClearColor, game.main.gfx->iPalette[0]);
    ASSERT_NE(game.main.input->keyLogger, nullptr);
    // The recording draws its seed right after the stage seeded with 523.
    EXPECT_EQ(game.main.input->keyLogger->seed, 1549);
    EXPECT_NE(player(), nullptr);
    game.pass();
    EXPECT_EQ(stage->state, TStage::ST_PLAY);
    EXPECT_NE(game.main.findTask<TBackground>(), nullptr);
    EXPECT_EQ(game.main.input->listener, static_cast<KeyListener*>(player()));
    EXPECT_EQ(gSettings->score, 0);
}

TEST_F(StageFlow, ZHeldFromTheTitleReachesThePlayerAsAFreshPress) {
    key[KEY_Z] = 1;
    game.passes(4); // chosen, started, set up, first frame of play
    ASSERT_EQ(stage->state, TStage::ST_PLAY);
    ASSERT_NE(player(), nullptr);
    EXPECT_NE(player()->buttons & TPlayer::HOLD_CHARGE, 0);
}

TEST_F(StageFlow, QAbandonsWithoutSavingOrScoring) {
    gSettings->hiScore[0][0] = 50;
    startLiveGame();
    gSettings->score = 900;
    key[KEY_Q] = 1;
    game.pass();
    key[KEY_Q] = 0;
    EXPECT_EQ(stage->state, TStage::ST_TO_TITLE);
    game.pass();
    // The scene switch left the stage alone, back at the title.
    EXPECT_EQ(taskCount(), 1);
    EXPECT_EQ(game.main.head, stage);
    EXPECT_EQ(game.main.input->keyLogger, nullptr);
    game.pass();
    EXPECT_EQ(stage->state, TStage::ST_TITLE);
    EXPECT_FALSE(fs::exists(game.dir() / "LASTPLAY.log"));
    EXPECT_EQ(gSettings->hiScore[0][0], 50);
}

TEST_F(StageFlow, GameOverSavesTheLogKeepsTheHighScoreAndWaitsForZ) {
    gSettings->hiScore[0][0] = 50;
    startLiveGame();
    game.passes(5);
    losePlayer();
    gSettings->score = 700;
    EXPECT_TRUE(fs::exists(game.dir() / "LASTPLAY.log"));
    EXPECT_EQ(game.main.input->keyLogger, nullptr);
    EXPECT_EQ(game.main.input->listener, static_cast<KeyListener*>(stage));
    game.pass();
    EXPECT_EQ(gSettings->hiScore[0][0], 700);

    // Releases within the first 60 frames, and X at any time, do nothing.
    game.tap(KEY_Z);
    EXPECT_EQ(stage->state, TStage::ST_RESULT);
    while (stage->frameCount <= 60) game.pass();
    game.tap(KEY_X);
    EXPECT_EQ(stage->state, TStage::ST_RESULT);
    // SPACE is bound to the Z button: its release goes back to the title.
    game.tap(KEY_SPACE);
    EXPECT_EQ(stage->state, TStage::ST_TO_TITLE);
    game.pass();
    EXPECT_EQ(stage->state, TStage::ST_TITLE_ENTER);
    EXPECT_EQ(taskCount(), 1);
}

TEST_F(StageFlow, FreeCameraRecordsNothingAndSaysSo) {
    gSettings->freeCamera = -1;
    startLiveGame();
    EXPECT_EQ(game.main.input->keyLogger, nullptr);
    losePlayer();
    EXPECT_FALSE(fs::exists(game.dir() / "LASTPLAY.log"));
    TMessage* message = game.main.findTask<TMessage>();
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->text, "FAILED TO SAVE REPLAY DATA");
    EXPECT_EQ(message->lifetime, 180);
}

// When the log cannot be saved (its name is taken by a folder here, as good
// as a folder the game may not write to), the message shows at the top of
// whatever the camera looks at, wherever the player was lost.
TEST(StageSaveFailure, MessageShowsAtTheTopOfTheView) {
    struct Case {
        const char* name;
        int freeCamera;
        int wheel;
    };
    const Case cases[] = {
        {"normal camera", 0, 0},
        {"free camera", -1, 0},
        {"free camera zoomed in twice", -1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game("savefail");
        TStage* stage = game.addStage();
        ASSERT_NE(stage, nullptr);
        game.pass();
        fs::create_directory(game.dir() / "LASTPLAY.log");
        gSettings->freeCamera = c.freeCamera;
        mouse_z = c.wheel;
        game.tap(KEY_Z);
        game.passes(2);
        TPlayer* player = game.main.findTask<TPlayer>();
        ASSERT_NE(player, nullptr);
        // Far from the world's origin, and off the middle in free camera mode.
        player->x = itofix(40);
        player->y = itofix(-20000);
        game.pass();
        player->lives = 0;
        for (int i = 0; i < 3 && stage->state != TStage::ST_RESULT; ++i) game.pass();
        mouse_z = 0;
        ASSERT_EQ(stage->state, TStage::ST_RESULT);
        EXPECT_TRUE(fs::is_directory(game.dir() / "LASTPLAY.log"));
        TMessage* message = game.main.findTask<TMessage>();
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message->text, "FAILED TO SAVE REPLAY DATA");
        // Centred on the view, 16 rows into the visible image (which starts
        // 32 pixels into the back buffer), give or take its first sinking.
        const T2DCam* camera = game.main.camera;
        EXPECT_EQ(fixToPixel(message->screenX(camera)), 192);
        EXPECT_NEAR(fixToPixel(message->screenY(camera)), 32 + 16, 1);
    }
}

TEST_F(StageFlow, MissingReplayStartsALiveGameAfterOneTitleFrame) {
    gSettings->replayMode = -1;
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", "nosuch.log");
    testing::internal::CaptureStdout();
    game.pass(); // the title sees the pending replay
    game.pass(); // the game starts
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FAILED TO READ LOG!\n"), std::string::npos);
    EXPECT_EQ(gSettings->replayMode, 0);
    ASSERT_NE(game.main.input->keyLogger, nullptr);
    EXPECT_EQ(game.main.input->keyLogger->mode, GmKeyLogger::LOG_RECORD);
}

TEST_F(StageFlow, AReplayNeverSavesNorScoresAndStartsOverAfterTheResult) {
    startLiveGame();
    game.passes(3);
    losePlayer();
    const fs::path log = game.dir() / "LASTPLAY.log";
    const auto savedTime = fs::last_write_time(log);
    game.passes(61);
    game.tap(KEY_Z);
    game.passes(2);
    ASSERT_EQ(stage->state, TStage::ST_TITLE);

    gSettings->replayMode = -1;
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", "LASTPLAY.log");
    gSettings->hiScore[0][0] = 0;
    game.passes(3);
    ASSERT_EQ(stage->state, TStage::ST_PLAY);
    ASSERT_NE(game.main.input->keyLogger, nullptr);
    EXPECT_EQ(game.main.input->keyLogger->mode, GmKeyLogger::LOG_REPLAY);
    losePlayer();
    gSettings->score = 1000;
    game.passes(61);
    EXPECT_EQ(gSettings->hiScore[0][0], 0);
    EXPECT_EQ(fs::last_write_time(log), savedTime);
    game.tap(KEY_Z);
    game.passes(5);
    // Still replaying: the title passed straight into the next replay.
    EXPECT_EQ(stage->state, TStage::ST_PLAY);
    EXPECT_EQ(game.main.input->keyLogger->mode, GmKeyLogger::LOG_REPLAY);
}

// Enemies come at play frames 121, 242, 361, ... each gap two frames shorter;
// the first wave ends at frame 3806 with the gap refilled to 95.
TEST_F(StageFlow, EnemyScheduleAndPositions) {
    startLiveGame();
    TPlayer* hero = player();
    ASSERT_NE(hero, nullptr);
    std::vector<int> spawnFrames;
    int lastNext = stage->nextSpawnFrame;
    bool firstChecked = false;
    while (stage->frameCount < 3900) {
        const fixed heroY = hero->y;
        hero->lives = 3; // survives whatever hits it
        game.pass();
        if (stage->nextSpawnFrame == lastNext) continue;
        lastNext = stage->nextSpawnFrame;
        spawnFrames.push_back(stage->frameCount);
        if (stage->frameCount == 3806) {
            EXPECT_EQ(stage->spawnInterval, 95);
        }
        if (!firstChecked) {
            firstChecked = true;
            TZakoRed* enemy = game.main.findTask<TZakoRed>();
            ASSERT_NE(enemy, nullptr);
            EXPECT_EQ(enemy->x & 0xFFFF, 0);
            EXPECT_GE(enemy->x, 0);
            EXPECT_LE(enemy->x, itofix(319));
            EXPECT_GE(enemy->y, heroY + itofix(60 - 106));
            EXPECT_LE(enemy->y, heroY + itofix(60 + 106));
        }
    }
    ASSERT_GE(spawnFrames.size(), 6u);
    EXPECT_EQ(std::vector<int>(spawnFrames.begin(), spawnFrames.begin() + 6),
              (std::vector<int>{121, 242, 361, 478, 593, 706}));
    EXPECT_NE(std::find(spawnFrames.begin(), spawnFrames.end(), 3806), spawnFrames.end());
    // The frame after the refill the gap is 95 frames again.
    auto refill = std::find(spawnFrames.begin(), spawnFrames.end(), 3806);
    ASSERT_NE(refill + 1, spawnFrames.end());
    EXPECT_EQ(*(refill + 1), 3806 + 10 + 1);
}

// Nine and a half hours into a game the schedule's sums leave the int range
// and wrap around as the machine's adder does (the sanitizer build fails on
// any overflow). The expected values were worked out apart from the game, in
// unbounded arithmetic reduced modulo 2^32, from the start of play on.
TEST_F(StageFlow, EnemyScheduleWrapsPastTheIntRange) {
    startLiveGame();
    TPlayer* hero = player();
    ASSERT_NE(hero, nullptr);
    // The schedule as play frame 2,161,928 leaves it: an enemy every frame.
    stage->frameCount = 2161928;
    stage->spawnInterval = -2147481790;
    stage->nextSpawnFrame = -2145317790;
    struct Expected {
        int frame, interval, next;
    } expected[] = {
        {2161929, 2147483434, -2145319861}, // the refill takes the gap below the lowest int
        {2161930, 2147483432, -2145321932}, // frame + gap passes the highest from here on
        {2161931, 2147483430, -2145321933},
        {2161932, 2147483428, -2145321934},
    };
    for (const Expected& e : expected) {
        hero->lives = 3;
        const int tasksBefore = taskCount();
        game.pass();
        EXPECT_EQ(stage->frameCount, e.frame);
        EXPECT_EQ(stage->spawnInterval, e.interval) << e.frame;
        EXPECT_EQ(stage->nextSpawnFrame, e.next) << e.frame;
        EXPECT_GT(taskCount(), tasksBefore) << "an enemy comes at " << e.frame;
    }
}
