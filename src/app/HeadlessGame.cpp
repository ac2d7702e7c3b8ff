// SPDX-License-Identifier: MIT
#include "app/HeadlessGame.h"

#include "core/Clock.h"
#include "core/GmSettings.h"
#include "gfx/GmGfx.h"
#include "gfx/T2DCam.h"
#include "input/GmInput.h"
#include "stage/TStage.h"

#include <allegro.h>

namespace {
// Each wait for a tick yields exactly one tick at once, so no real time passes; the argument is
// not needed for that.
void tickInsteadOfSleeping(int /*seenMs*/) {
    onTimerTick();
}
} // namespace

// Any step that fails sets error_ and returns, leaving the later members of main unset. The sprite
// sheet is opened after the folder change, so a relative path to it would resolve inside the
// scratch folder, while stageFile is copied before the change.
HeadlessGame::HeadlessGame(const std::filesystem::path& scratchDir,
                           const std::filesystem::path& stageFile,
                           const std::filesystem::path& spriteSheet) {
    namespace fs = std::filesystem;
    std::error_code failure;
    startDir_ = fs::current_path(failure);
    dir_ = scratchDir;
    fs::remove_all(dir_, failure);
    // create_directories returns false for a folder that already exists, which is why the old one
    // is removed first; a leftover data folder counts as a failure.
    if (!fs::create_directories(dir_ / "data", failure) ||
        !fs::copy_file(stageFile, dir_ / "data/stage.txt", failure)) {
        error_ = "cannot prepare " + dir_.string() + " with " + stageFile.string() + ": " +
                 failure.message();
        return;
    }
    fs::current_path(dir_, failure);
    if (failure) {
        error_ = "cannot enter " + dir_.string() + ": " + failure.message();
        return;
    }

    set_color_depth(32);
    auto* gfx = new GmGfx;
    main.gfx = gfx;
    // Depth and size are set before createBuffers, which makes the back buffers.
    gfx->iColorDepth = 32;
    gfx->iWidth = gSettings->width;
    gfx->iHeight = gSettings->height;
    gfx->sleepUntilTick = tickInsteadOfSleeping;
    if (gfx->createBuffers() != 0) {
        error_ = "cannot create the back buffers";
        return;
    }
    if (int result = gfx->loadSpriteSheet(spriteSheet.string().c_str())) {
        error_ = "cannot load " + spriteSheet.string() + " (" + std::to_string(result) + ")";
        return;
    }
    gfx->readPalette();
    main.input = new GmInput;
    main.input->installDevicesE();
    main.camera = T2DCam::createN(&main);
    if (!main.camera) error_ = "cannot create the camera";
}

HeadlessGame::~HeadlessGame() {
    std::error_code ignored;
    // Going back comes first because dir_ may be relative to the starting folder. The member main
    // is destroyed after this body, when the scratch folder is already gone.
    if (!startDir_.empty()) std::filesystem::current_path(startDir_, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

TStage* HeadlessGame::addStage() {
    stage = TStage::createN(&main);
    if (!stage) {
        error_ = "cannot create the stage";
        return nullptr;
    }
    if (main.addChildE(stage) != 0) {
        // A refused stage is still owned here; clearing the pointer keeps the public member from
        // dangling.
        delete stage;
        stage = nullptr;
        error_ = "the task list refused the stage";
    }
    return stage;
}
