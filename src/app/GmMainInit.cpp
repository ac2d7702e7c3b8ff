// SPDX-License-Identifier: MIT
// The composition root: GmMain::init creates the subsystems and the first
// stage in their fixed order. It lives above the subsystem folders so that
// core/ never has to know the stage or the actors; start-up (Startup.cpp)
// calls it through GmMain::createN.
#include "core/GmMain.h"

#include "app/PlayControl.h"
#include "gfx/GmGfx.h"
#include "gfx/T2DCam.h"
#include "input/GmInput.h"
#include "sound/GmSound.h"
#include "stage/TStage.h"

#include <allegro.h>

#include <cstdio>
#include <new>

namespace {
int failNull(const char* what) {
    std::printf("ERROR: NULL returned @ %s\n", what);
    return -5;
}
} // namespace

int GmMain::init() {
    set_window_title("quillowbrant");
    int result = install_keyboard();
    if (result < 0) {
        std::printf("ERROR: %d returned @ %s\n", result, "install_keyboard()");
        return result;
    }
    gfx = GmGfx::createN();
    if (!gfx) return failNull("GmGfx::createN()");
    sound = GmSound::createN();
    if (!sound) return failNull("GmSound::createN()");
    input = GmInput::createN();
    if (!input) return failNull("GmInput::createN()");
    camera = T2DCam::createN(this);
    if (!camera) return failNull("T2DCam::createN(this)");
    TStage* stage = TStage::createN(this);
    if (!stage) return failNull("TStage::createN(this)");
    if (addChildE(stage) != 0) {
        delete stage;
        return -1;
    }
    // Pause and fast-forward; without it (no memory) every frame is one pass.
    frameControl = new (std::nothrow) PlayControl(*this, PlayControl::allegroHooks());
    return 0;
}
