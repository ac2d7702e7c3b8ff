// SPDX-License-Identifier: MIT
#include "app/WebGame.h"

#include "app/WorldHash.h"
#include "core/Clock.h"
#include "core/GmSettings.h"
#include "drivers/WebSystem.h"
#include "gfx/FrameImage.h"
#include "gfx/GmGfx.h"
#include "actors/TPlayer.h"
#include "stage/TStage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The page's clock moves on with every frame it runs, so the game's pacing
// never has to wait; should it find the clock behind all the same, moving
// it on is all waiting could do in a page.
void tickInsteadOfSleeping(int /*seenMs*/) {
    webTick();
}
} // namespace

bool WebGame::start(int argc, char** argv, long long pauseAt) {
    // The page puts the logs it is given in kReplayFolder; start-up takes a
    // log named on the command line from the folder the program starts in.
    // A process gets its file-creation mask from whoever starts it;
    // emscripten starts with 0777, which makes every file the game writes
    // unreadable, so the page gives the usual one.
    umask(022);
    mkdir(kReplayFolder, 0755);
    if (chdir(kReplayFolder) != 0) std::printf("cannot enter %s\n", kReplayFolder);
    // The high-score file and LASTPLAY.log go to the user's folder of an
    // installed game, made here the folder the browser keeps.
    setenv("XDG_DATA_HOME", kSaveFolder, 1);
    game_ = startGame(argc, argv);
    GmMain* root = game_.root;
    if (!root) return false;
    root->gfx->sleepUntilTick = tickInsteadOfSleeping;
    root->gfx->frameShown = [this](const BITMAP* shown) {
        copyRgba(shown, GmGfx::kMargin, GmGfx::kMargin, kWidth, kHeight, image_.data());
        shown_ = true;
    };
    delete root->frameControl;
    control_ = new (std::nothrow) WebFrameControl(*root, progress_, pauseAt);
    root->frameControl = control_;
    root->passObserver = this;
    std::memcpy(savedHiScores_, gSettings->hiScore, sizeof savedHiScores_);
    std::printf("start mainloop @ %d\n", getTickMs());
    return true;
}

TStage* WebGame::stage() const {
    return game_.root ? game_.root->findTask<TStage>() : nullptr;
}

void WebGame::passBegins() {
    if (timer_) timer_->passStarting();
    const TStage* current = stage();
    progress_.beforePass(current ? current->state : -1, gSettings->score);
    if (progress_.games() != gamesSeen_) {
        gamesSeen_ = progress_.games();
        trail_.clear();
        trailLines_ = 0;
    }
}

void WebGame::phaseDone(Phase phase) {
    if (timer_) timer_->phaseDone(phase);
    if (phase != PASS_DONE) return;
    const bool wasOver = progress_.gameOver();
    const bool played = progress_.afterPass();
    if (timer_) timer_->keepPass(played);
    if (!played) return;
    addTrailLine();
    if (playerWasHit()) hit_ = true;
    // The stage saved the log of a live game in this pass.
    if (!wasOver && progress_.gameOver() && !gSettings->replayMode && gSettings->lastPlayFile[0])
        logSaved_ = true;
}

void WebGame::addTrailLine() {
    trail_ += checksumLine(progress_.frames(), *game_.root);
    trail_ += '\n';
    ++trailLines_;
    if (!trailBounded_ || trailLines_ < 2 * kBoundedTrailLines) return;
    // Dropping half at a time keeps the cost of the erase at one character
    // moved per line added.
    std::size_t cut = 0;
    for (int line = 0; line < kBoundedTrailLines; ++line) cut = trail_.find('\n', cut) + 1;
    trail_.erase(0, cut);
    trailLines_ -= kBoundedTrailLines;
}

bool WebGame::playerWasHit() {
    const TPlayer* player = game_.root->findTask<TPlayer>();
    const int hits = player && player->hitState == 1 ? 1 : 0;
    const bool began = hits && !playerHits_;
    playerHits_ = hits;
    return began && !gSettings->replayMode;
}

int WebGame::animationFrame(double nowMs) {
    GmMain* root = game_.root;
    if (!root) return 0;
    const int due = pacer_.framesAt(nowMs);
    int events = 0;
    for (int i = 0; i < due; ++i) {
        webTick();
        root->runFrame();
        afterFrame(events);
    }
    if (due > 0 && shown_) events |= PICTURE;
    return events;
}

void WebGame::afterFrame(int& events) {
    control_->pauseIfDue();
    if (isCloseRequested()) {
        // A page has no program to end: the menu goes back to its first entry.
        cancelCloseRequest();
        if (TStage* current = stage()) current->menuCursor = 0;
        events |= EXIT_CHOSEN;
    }
    if (hit_) {
        hit_ = false;
        events |= HIT;
    }
    if (logSaved_) {
        logSaved_ = false;
        events |= STORAGE | LIVE_LOG;
    }
    // Natively the table is written at exit; a page is never sure to get
    // one, so it is written after every live game and at every change.
    const bool changed = std::memcmp(savedHiScores_, gSettings->hiScore, sizeof savedHiScores_);
    if ((changed || (events & LIVE_LOG)) && gSettings->hiScoreFile[0]) {
        gSettings->saveHiScores(gSettings->hiScoreFile);
        std::memcpy(savedHiScores_, gSettings->hiScore, sizeof savedHiScores_);
        events |= STORAGE;
    }
}

const char* WebGame::state() const {
    if (!shown_) return "loading";
    if (control_ && control_->paused()) return "paused";
    const TStage* current = stage();
    switch (current ? current->state : -1) {
    case TStage::ST_GAME_START:
    case TStage::ST_GAME_SETUP:
    case TStage::ST_PLAY:
        return "play";
    case TStage::ST_GAME_OVER:
        // The pass that sets this state is not the game-over pass; the next
        // one is, and it fixes the score: "result" waits for it, so that a
        // page that sees "result" always finds gameOverScore() set.
        return progress_.gameOver() ? "result" : "play";
    case TStage::ST_RESULT:
        return "result";
    default:
        return "title";
    }
}

const uint8_t* WebGame::canvasPixels() {
    BITMAP* screen = webScreen();
    if (!screen) return image_.data();
    copyRgba(screen, 0, 0, kWidth, kHeight, screenPixels_.data());
    return screenPixels_.data();
}

void WebGame::timePasses(bool on) {
    if (on)
        timer_.emplace();
    else
        timer_.reset();
}

void WebGame::togglePause() {
    if (control_) control_->togglePause();
}

void WebGame::watch(const char* path, const char* name) {
    if (!gSettings || std::strlen(path) >= sizeof gSettings->replayFile ||
        std::strlen(name) >= sizeof gSettings->replayName)
        return;
    std::strcpy(gSettings->replayFile, path);
    std::strcpy(gSettings->replayName, name);
    gSettings->replayMode = -1;
    if (control_) control_->resume();
    TStage* current = stage();
    // From anywhere but the title, back to it first: a game in progress is
    // abandoned (not saved), as Q abandons it.
    if (current && current->state != TStage::ST_TITLE && current->state != TStage::ST_TITLE_ENTER)
        current->state = TStage::ST_TO_TITLE;
}
