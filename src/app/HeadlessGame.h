// SPDX-License-Identifier: MIT
// A whole game without a window, a timer or a sound device: the root task
// with memory back buffers of the game's size (the glow filter works on them
// as in the game), the built sprite sheet, input devices whose key[] the
// caller writes (or a replayed log feeds), the camera and, once added, the
// stage. There is no sound bank at all, so nothing is loaded or mixed.
//
// The pass counter is the clock: a frame's wait for the next tick makes the
// tick. The game runs in a scratch folder of its own, created fresh and
// holding data/stage.txt, so whatever it writes there (LASTPLAY.log) never
// reaches the real program's folder; the folder is removed at the end.
//
// Used by the replay runner (tools/qbreplay) and by the stage tests. The
// caller installs Allegro (SYSTEM_NONE) and sets up gSettings first.
#pragma once

#include "core/GmMain.h"

#include <filesystem>
#include <string>

class TStage;

class HeadlessGame {
  public:
    // Builds everything but the stage; error() tells whether it worked.
    HeadlessGame(const std::filesystem::path& scratchDir, const std::filesystem::path& stageFile,
                 const std::filesystem::path& spriteSheet);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Empty when the game was built, else what failed.
    const std::string& error() const { return error_; }

    // Creates the stage and adds it; null (and error() set) when it fails.
    TStage* addStage();

    // One pass with the keys as they are; false when Esc ended it.
    bool pass() { return main.runPass(); }

    std::filesystem::path dir() const { return dir_; }

    GmMain main{nullptr};
    TStage* stage = nullptr;

  private:
    std::filesystem::path startDir_;
    std::filesystem::path dir_;
    std::string error_;
};
