// SPDX-License-Identifier: MIT
// The stage's drawing: title screen, replay caption, game-over picture and the
// score line, straight into the back buffer in its own pixels (the visible
// image starts 32 pixels in), ignoring the camera.
#include "stage/TStage.h"

#include "core/GmMain.h"
#include "core/GmSettings.h"
#include "gfx/GmGfx.h"

namespace {
// A cosine bob of -8..8 pixels, once round every 256 frames.
int bobOffset(int frameCount) {
    return fixcos(itofix(frameCount & 255)) >> 13;
}
} // namespace

void TStage::draw(BITMAP* target, T2DCam* /*camera*/) {
    if (!target) return;
    int bob = bobOffset(frameCount);
    switch (state) {
    case ST_TITLE:
        drawTitle(target, bob);
        break;
    case ST_PLAY:
        drawReplayCaption(target);
        break;
    case ST_RESULT:
        drawResult(target, bob);
        break;
    default:
        break;
    }
    drawScoreLine(target);
}

void TStage::drawTitle(BITMAP* target, int bob) {
    const int W = target->w, H = target->h;
    if (titleSprite)
        draw_sprite(target, titleSprite, W / 2 + W / 16 - titleSprite->w / 2,
                    bob - titleSprite->h / 2 + H / 2);
    if (labelSprite)
        draw_sprite(target, labelSprite, W - labelSprite->w - 32, H - labelSprite->h - 32);
    const int x = (W / 16) * 5;
    const int y0 = (H / 16) * 11;
    const int grey = makecol(128, 128, 128);
    textprintf_ex(target, font, x, y0 + 16, grey, -1, "   START");
    textprintf_ex(target, font, x, y0 + 32, grey, -1, "   EXIT");
    // Eight frames on, eight off.
    const int cursorColour = (frameCount & 8) ? makecol(0, 0, 0) : grey;
    textprintf_ex(target, font, x, y0 + 16 * (menuCursor + 1), cursorColour, -1, ">>       <<");
}

void TStage::drawReplayCaption(BITMAP* target) {
    // Blinks 32 frames on, 32 off; holding Alt hides it.
    if (!gSettings->replayMode || (frameCount & 32) || key[KEY_ALT]) return;
    const int H = target->h;
    const int colour = makecol(192, 192, 128);
    // Mid-screen for the first 256 frames, then out of the way at the bottom.
    const int y = frameCount <= 255 ? H / 2 - 32 : H - 67;
    textprintf_ex(target, font, 40, y, colour, -1, "REPLAY >");
    // While the frame runs several passes (fast-forward) the screen says
    // ">>", the back buffer never: how a replay is watched must not reach
    // its pictures, which the glow carries into the following frames.
    if (owner && owner->fastForward && owner->gfx)
        owner->gfx->markScreen(40, y, colour, "REPLAY >>");
    const char* name = gSettings->replayName[0] ? gSettings->replayName : gSettings->replayFile;
    textprintf_ex(target, font, 40, y + 16, colour, -1, "%s", name);
}

void TStage::drawResult(BITMAP* target, int bob) {
    if (!overSprite) return;
    const int W = target->w, H = target->h;
    // The picture drops 32 pixels into place during the first 32 frames.
    const int drop = frameCount >= 32 ? 0 : -32 / (frameCount + 1);
    draw_sprite(target, overSprite, W / 2 - overSprite->w / 2,
                bob + drop + H / 2 - overSprite->h / 2);
}

void TStage::drawScoreLine(BITMAP* target) {
    const int colour = makecol(64, 64, 64);
    // On the exit entry of the menu the high-score figure is blanked.
    if (menuCursor == 1)
        textprintf_ex(target, font, 48, 33, colour, -1, "SCORE%8d / HI         ", gSettings->score);
    else
        textprintf_ex(target, font, 48, 33, colour, -1, "SCORE%8d / HI%8d", gSettings->score,
                      gSettings->getHiScore());
}
