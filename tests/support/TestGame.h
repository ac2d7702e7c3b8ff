// SPDX-License-Identifier: MIT
// The library's headless game set up for a test: headless Allegro, a
// settings record with the defaults, every key up, a scratch folder named
// after the test holding the source tree's stage data, and the built sprite
// sheet. Adds the key helpers the stage tests drive the game with.
#pragma once

#include "app/HeadlessGame.h"
#include "core/Clock.h"
#include "gfx/GmGfx.h"
#include "gfx/T2DCam.h"
#include "input/GmInput.h"
#include "stage/TStage.h"
#include "support/AllegroEnv.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// Runs before the library's constructor: Allegro and the settings first.
struct TestGameEnvironment {
    TestGameEnvironment() {
        ensureHeadlessAllegro();
        resetSettings();
        for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;
    }
    ~TestGameEnvironment() {
        for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;
    }
};

class TestGame : private TestGameEnvironment, public HeadlessGame {
  public:
    explicit TestGame(const std::string& name)
        : HeadlessGame(std::filesystem::temp_directory_path() /
                           ("qb_game_" + std::to_string(getpid()) + "_" + name),
                       std::filesystem::path(QB_TEST_SOURCE_DIR) / "../assets/stage/stage.txt",
                       QB_GAME_DIR "/data/sprite.bmp") {
        EXPECT_EQ(error(), "");
    }

    TStage* addStage() {
        TStage* added = HeadlessGame::addStage();
        EXPECT_NE(added, nullptr) << error();
        return added;
    }

    void passes(int n) {
        for (int i = 0; i < n; ++i) pass();
    }
    // Holds the key down for one pass, then releases it for another.
    void tap(int k) {
        key[k] = 1;
        pass();
        key[k] = 0;
        pass();
    }
};
