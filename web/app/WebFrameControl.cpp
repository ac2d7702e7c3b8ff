// SPDX-License-Identifier: MIT
#include "app/WebFrameControl.h"

#include "core/GmSettings.h"
#include "core/GmMain.h"
#include "input/GmInput.h"
#include "input/GmKeyLogger.h"
#include "gfx/FocusWatch.h"

namespace {
void noWait() {}

// Keeps Allegro's other hooks; a real sleep would block the page's only thread.
PlayControl::Hooks pageHooks() {
    PlayControl::Hooks hooks = PlayControl::allegroHooks();
    hooks.sleep = noWait;
    return hooks;
}
} // namespace

WebFrameControl::WebFrameControl(GmMain& main, const PlayProgress& progress, long long pauseAt)
    : main_(main), play_(main, pageHooks()), progress_(progress), pauseAt_(pauseAt) {}

bool WebFrameControl::replaying() const {
    return gSettings && gSettings->replayMode && progress_.inGame();
}

int WebFrameControl::passesForNextFrame() {
    int passes = play_.passesForNextFrame();
    const GmKeyLogger* logger = main_.input ? main_.input->keyLogger : nullptr;
    const bool live = live_.active() && replaying() && logger;
    if (live) passes = live_.passes(passes, logger->framesCounted());
    // Catching up runs up to LiveWatch's fastest passes a frame: drawing
    // only the one shown is what makes that many affordable. Near the live
    // edge (one pass a frame, two now and then to gain a few per cent) every
    // pass is drawn, so the glow's trails in the picture are the native
    // game's; those of a catch-up have faded a few frames after it.
    main_.drawUnshownPasses = !(live && passes > 2);
    if (passes > 1 && pauseAt_ > 0 && replaying()) {
        const long long left = pauseAt_ - progress_.frames();
        if (left >= 1 && left < passes) passes = static_cast<int>(left);
    }
    return passes;
}

// The match is exact, which is why passesForNextFrame must not overshoot.
bool WebFrameControl::pauseIfDue() {
    if (pauseAt_ <= 0 || !gSettings || !gSettings->replayMode || progress_.frames() != pauseAt_ ||
        play_.paused())
        return false;
    // Cleared so that resuming on this same frame does not pause again.
    pauseAt_ = 0;
    play_.pauseNow();
    return true;
}

void WebFrameControl::togglePause() {
    if (play_.paused())
        play_.resumeNow();
    else
        play_.pauseNow();
}
