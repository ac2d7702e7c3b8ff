// SPDX-License-Identifier: MIT
#include "app/PlayControl.h"

#include "core/Clock.h"
#include "core/GmSettings.h"
#include "gfx/FocusWatch.h"
#include "gfx/GmGfx.h"
#include "input/GmInput.h"
#include "sound/GmSound.h"
#include "stage/TStage.h"

#include <allegro.h>

namespace {
void sleepOneTick() {
    sleepUntilTickAfter(getTickMs());
}

bool pCountsFor(const GmInput* input) {
    return !(input && input->isKeyBound(KEY_P));
}
} // namespace

PlayControl::Hooks PlayControl::allegroHooks() {
    return {samplePauseKeys, takeFocusLost, sleepOneTick};
}

PlayControl::PlayControl(GmMain& main, const Hooks& hooks)
    : main_(main), hooks_(hooks), keys_(pCountsFor(main.input)) {}

bool PlayControl::inPlay() const {
    const TStage* stage = main_.findTask<TStage>();
    return stage && stage->state == TStage::ST_PLAY;
}

int PlayControl::passesForNextFrame() {
    // The paused wait samples the keys itself.
    if (paused_) return 0;
    // Sampled on every frame, so that presses on the title screen or a lost
    // focus long ago are used up rather than saved for the next game.
    const int toggles = keys_.toggles(hooks_.sampleKeys());
    const bool focusLost = hooks_.takeFocusLost();
    if (!inPlay()) return 1;
    const bool replaying = gSettings && gSettings->replayMode;
    if ((toggles & 1) || (focusLost && !replaying)) {
        pause();
        return 0;
    }
    return replaying && (key[KEY_F] || key[KEY_TAB]) ? kFastForwardPasses : 1;
}

bool PlayControl::waitWhilePaused() {
    hooks_.sleep();
    const int toggles = keys_.toggles(hooks_.sampleKeys());
    // Focus lost again while paused changes nothing.
    hooks_.takeFocusLost();
    if (key[KEY_ESC]) return false;
    if ((toggles & 1) || key[KEY_Q]) resume();
    return true;
}

void PlayControl::pause() {
    paused_ = true;
    if (main_.gfx) main_.gfx->showPaused();
    if (main_.sound) main_.sound->hold(true);
}

void PlayControl::resume() {
    paused_ = false;
    if (main_.sound) main_.sound->hold(false);
    if (main_.gfx) main_.gfx->restartPacing();
}
