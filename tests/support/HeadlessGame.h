// A whole game without a window, a timer or a sound device, for tests that
// drive the stage and the actors pass by pass: headless Allegro, a settings
// record with the defaults, a root task with memory back buffers, the built
// sprite sheet, input devices whose key[] the test writes, the camera and the
// stage. The test runs in a scratch folder of its own holding data/stage.txt,
// so LASTPLAY.log and other files it writes land there.
#pragma once

#include "core/Clock.h"
#include "core/GmMain.h"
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

// The test is the clock: a frame's wait for the next tick makes the tick.
inline void tickInsteadOfSleeping(int /*seenMs*/) {
    onTimerTick();
}

class HeadlessGame {
  public:
    // Builds everything but the stage; call addStage() (or not) afterwards.
    explicit HeadlessGame(const std::string& name) {
        namespace fs = std::filesystem;
        ensureHeadlessAllegro();
        set_color_depth(32);
        resetSettings();
        for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;
        startDir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("qb_game_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        fs::copy_file(fs::path(QB_TEST_SOURCE_DIR) / "../assets/stage/stage.txt",
                      dir_ / "data/stage.txt");
        fs::current_path(dir_);

        GmGfx* gfx = new GmGfx;
        gfx->iColorDepth = 32;
        gfx->iWidth = gSettings->width;
        gfx->iHeight = gSettings->height;
        gfx->sleepUntilTick = tickInsteadOfSleeping;
        EXPECT_EQ(gfx->createBuffers(), 0);
        EXPECT_EQ(gfx->loadSpriteSheet(QB_GAME_DIR "/data/sprite.bmp"), 0);
        gfx->readPalette();
        main.gfx = gfx;
        main.input = new GmInput;
        main.input->installDevicesE();
        main.camera = T2DCam::createN(&main);
    }

    ~HeadlessGame() {
        for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;
        std::error_code ignored;
        std::filesystem::current_path(startDir_, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    TStage* addStage() {
        stage = TStage::createN(&main);
        EXPECT_NE(stage, nullptr);
        if (stage) {
            EXPECT_EQ(main.addChildE(stage), 0);
        }
        return stage;
    }

    // One pass with the keys as given; returns false when Esc ended it.
    bool pass() { return main.runPass(); }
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

    std::filesystem::path dir() const { return dir_; }

    GmMain main{nullptr};
    TStage* stage = nullptr;

  private:
    std::filesystem::path startDir_;
    std::filesystem::path dir_;
};
