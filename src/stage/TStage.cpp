// SPDX-License-Identifier: MIT
#include "stage/TStage.h"

#include "core/StateHasher.h"

#include "actors/ActorSupport.h"
#include "actors/TPlayer.h"
#include "actors/TZakoRed.h"
#include "core/GmMain.h"
#include "core/GmSettings.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "gfx/GmGfx.h"
#include "gfx/T2DCam.h"
#include "gfx/TBackground.h"
#include "input/GmInput.h"
#include "sound/GmSound.h"
#include "stage/TMessage.h"
#include "core/FixedWrap.h"

#include <cstdio>
#include <initializer_list>

namespace {
constexpr int kTitleMusic = 5;
constexpr int kStageMusic = 6;
constexpr int kJumpSound = 1;
constexpr int kResultHoldFrames = 60;
constexpr int kFirstSpawnGap = 120;
// Enemies come within this many pixels above or below a point 60 below the player.
constexpr fixed kSpawnSpread = 212 << 16;
constexpr fixed kSpawnDrop = 60 << 16;
// Visible row, below the score line, where the save failure first shows.
constexpr int kMessageTopRow = 16;

// The world point shown at kMessageTopRow in the middle of the view. The
// result screen comes wherever the player was lost, mostly thousands of
// pixels away from any fixed world point, so the message is put where the
// camera looks and sinks through the whole picture from there.
void topOfView(const T2DCam* camera, fixed& x, fixed& y) {
    fixed rise = itofix(gSettings->height / 2 - kMessageTopRow);
    // A free camera zooms: at scale s a world pixel is s screen pixels. Near
    // scale 0 (the wheel far down) the division would overflow; the unscaled
    // rise still puts the message in the upper half of the view there.
    if (camera->scale >= itofix(1) / 4) rise = fixdiv(rise, camera->scale);
    x = camera->x;
    y = wrapSub(camera->y, rise);
}
} // namespace

TStage* TStage::createN(GmMain* owner) {
    return makeTask<TStage>(owner);
}

TStage::TStage(GmMain* owner_)
    : GmTask(owner_), frameCount(0), state(ST_TITLE_ENTER), titleSprite(nullptr),
      labelSprite(nullptr), clearSprite(nullptr), overSprite(nullptr), menuCursor(0), menuLevel(0),
      spawnInterval(0), nextSpawnFrame(0) {
    priority = 8990;
    declareCollisions(kOtherKind, 0);
    if (gSettings) {
        gSettings->type = 0;
        gSettings->level = 0;
    }
}

TStage::~TStage() {
    for (BITMAP* picture : {titleSprite, labelSprite, clearSprite, overSprite})
        if (picture) destroy_bitmap(picture);
}

int TStage::init() {
    BITMAP* sheet = owner && owner->gfx ? owner->gfx->spriteSheet : nullptr;
    if (!sheet) return -1;
    titleSprite = create_sub_bitmap(sheet, 0, 160, 160, 96);
    if (!titleSprite) return -1;
    labelSprite = create_sub_bitmap(sheet, 16, 0, 88, 16);
    if (!labelSprite) return -1;
    clearSprite = create_sub_bitmap(sheet, 160, 160, 176, 48);
    if (!clearSprite) return -1;
    overSprite = create_sub_bitmap(sheet, 160, 224, 160, 48);
    if (!overSprite) return -1;
    int result = LoadStageDataE(STAGE_FILENAME);
    if (result != 0) {
        std::printf("ERROR: %d returned @ %s\n", result, "LoadStageDataE(STAGE_FILENAME)");
        return result;
    }
    return 0;
}

void TStage::showMessage(const char* text, int lifetime, fixed x, fixed y) {
    TMessage* message = TMessage::createN(owner, text, lifetime);
    // Placed only once the list has taken it.
    if (!adoptTask(owner, message)) return;
    message->x = x;
    message->y = y;
}

void TStage::update() {
    ++frameCount;
    switch (state) {
    case ST_TITLE_ENTER:
        enterTitle();
        break;
    case ST_TITLE:
        if (gSettings->replayMode) state = ST_GAME_START;
        break;
    case ST_GAME_START:
        startGame();
        break;
    case ST_GAME_SETUP:
        setUpGame();
        break;
    case ST_PLAY:
        play();
        break;
    case ST_GAME_OVER:
        endGame();
        break;
    case ST_RESULT:
        // A replayed game never changes the table.
        if (!gSettings->replayMode && gSettings->score > gSettings->getHiScore())
            gSettings->storeHiScore(gSettings->score);
        break;
    case ST_TO_TITLE:
        state = ST_TITLE_ENTER;
        // A game abandoned with Q is neither saved nor kept.
        if (owner->input) owner->input->endKeyLogE();
        owner->setNextStage(this);
        break;
    default:
        break;
    }
}

void TStage::enterTitle() {
    frameCount = 0;
    if (owner->input) owner->input->setListenerE(this);
    if (GmSound* sound = owner->sound) {
        sound->stopAll();
        sound->play(kTitleMusic, -1);
        if (SoundSlot* music = sound->getSlot(kTitleMusic)) music->volume = 255;
        sound->adjust(kTitleMusic, -1);
        // The jump sound stays at half volume for the rest of the run.
        if (SoundSlot* jump = sound->getSlot(kJumpSound)) jump->volume = 128;
    }
    if (owner->gfx) owner->gfx->iFade = 0;
    state = ST_TITLE;
}

void TStage::startGame() {
    if (owner->sound) owner->sound->stopAll();
    if (GmGfx* gfx = owner->gfx) {
        // From here the back buffer keeps its pixels between frames, so the
        // glow filter leaves trails.
        gfx->iFade = -1;
        gfx->iFilterRatio = 4;
        gfx->iClearColor = gfx->iPalette[0];
    }
    frameCount = 0;
    GmInput* input = owner->input;
    if (input) input->removeListener(this);
    spawnInterval = kFirstSpawnGap;
    nextSpawnFrame = kFirstSpawnGap;
    randSeed(523);

    // The key logger seeds the streams once more: from the log when
    // replaying, with a fresh draw (stored in the log) when recording.
    if (gSettings->replayMode) {
        if (!input || !exists(gSettings->replayFile) ||
            input->startKeyLogE(1, gSettings->replayFile) != 0) {
            gSettings->replayMode = 0;
            std::printf("FAILED TO READ LOG!\n");
        }
    }
    if (!gSettings->replayMode && !gSettings->freeCamera) {
        if (!input || input->startKeyLogE(0, nullptr) != 0) {
            std::printf("FAILED TO START LOG!\n");
            showMessage("FAILED TO START LOG", 480);
        }
    }
    gSettings->score = 0;
    adoptTask(owner, TPlayer::createN(owner));
    if (owner->sound) owner->sound->play(kStageMusic, -1);
    state = ST_GAME_SETUP;
}

void TStage::setUpGame() {
    TPlayer* player = owner->findTask<TPlayer>();
    // During a replay this also makes the player the log's replay target.
    if (player && owner->input) owner->input->setListenerE(player);
    adoptTask(owner, TBackground::createN(owner));
    frameCount = 0;
    gSettings->score = 0;
    state = ST_PLAY;
}

void TStage::play() {
    if (key[KEY_Q]) state = ST_TO_TITLE;
    TPlayer* player = owner->findTask<TPlayer>();
    if (!player) {
        state = ST_GAME_OVER;
        return;
    }
    if (frameCount > nextSpawnFrame) spawnEnemy(player);
}

void TStage::spawnEnemy(GmTask* player) {
    // The gap shrinks by two frames per enemy; a wave ends when it drops
    // below 10 and the next starts with a refill that shrinks as the game
    // goes on (and turns negative after frame 90000). From then on an enemy
    // comes every frame and the gap falls ever faster, until at play frame
    // 2,161,929 (9.6 hours) it passes the lowest int. The sums wrap around
    // modulo 2^32, as the machine's adder does: the gap comes back near the
    // highest int and the schedule goes on, the same on any compiler, for a
    // game replayed that long or a crafted log.
    nextSpawnFrame = wrapAdd(frameCount, spawnInterval);
    spawnInterval = wrapSub(spawnInterval, 2);
    if (spawnInterval < 10) spawnInterval = wrapAdd(spawnInterval, 90 - 3 * (frameCount / 3000));
    // Both draws come from stream 0 in this order, once per enemy.
    int r1 = randNext(0);
    fixed spread = (frameCount & 2) ? kSpawnSpread : -kSpawnSpread;
    fixed y = wrapAdd(player->y, fixmul(spread, r1) + kSpawnDrop);
    int r2 = randNext(0);
    fixed x = itofix(r2 % 320);
    adoptTask(owner, TZakoRed::createN(owner, x, y));
}

void TStage::endGame() {
    GmInput* input = owner->input;
    if (!gSettings->replayMode) {
        // Without a key logger (free camera) saving fails and says so, as
        // it does when the game's folder cannot be written.
        if (!input || input->saveKeyLogE(gSettings->lastPlayFile) != 0) {
            fixed x = 0, y = 0;
            if (owner->camera) topOfView(owner->camera, x, y);
            showMessage("FAILED TO SAVE REPLAY DATA", 180, x, y);
        }
    }
    if (input) input->endKeyLogE();
    frameCount = 0;
    state = ST_RESULT;
    if (input) input->setListenerE(this);
}

void TStage::keyDown(int code) {
    if (state != ST_TITLE) return;
    switch (code) {
    case kCodeX:
    case kCodeZ:
        if (menuCursor == 0)
            state = ST_GAME_START;
        else if (menuCursor == 1)
            requestClose();
        break;
    case kCodeLeft:
        --menuLevel;
        break;
    case kCodeRight:
        ++menuLevel;
        break;
    case kCodeUp:
        --menuCursor;
        break;
    case kCodeDown:
        ++menuCursor;
        break;
    default:
        break;
    }
    // The cursor wraps between the two entries; the level is held at 0, so a
    // live game always plays (and scores for) type 0, level 0.
    if (menuCursor < 0) menuCursor = 1;
    if (menuCursor >= 2) menuCursor = 0;
    if (menuCursor == 0) gSettings->type = 0;
    if (menuLevel < 0) menuLevel = 0;
    if (menuLevel >= 1) menuLevel = 0;
    gSettings->level = menuLevel;
}

void TStage::keyUp(int code) {
    if (code == kCodeZ && frameCount > kResultHoldFrames && state == ST_RESULT) state = ST_TO_TITLE;
}

void TStage::hashState(StateHasher& hasher) const {
    GmTask::hashState(hasher);
    hasher.addAll(frameCount, state, menuCursor, menuLevel, spawnInterval, nextSpawnFrame);
}
