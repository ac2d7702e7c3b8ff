// SPDX-License-Identifier: MIT
#include "app/PlayProgress.h"

#include "stage/TStage.h"

// Turns the stage's state into a frame count: beforePass must run first, as it sets the flags by
// which afterPass counts the pass and closes the game.
void PlayProgress::beforePass(int stageState, int score) {
    if (stageState == TStage::ST_GAME_START) {
        inGame_ = true;
        gameOver_ = false;
        frames_ = 0;
        gameOverScore_ = 0;
        ++games_;
    } else if (stageState == TStage::ST_TO_TITLE || stageState == TStage::ST_TITLE_ENTER) {
        inGame_ = false;
    }
    gameOverPass_ = inGame_ && stageState == TStage::ST_GAME_OVER;
    if (gameOverPass_) gameOverScore_ = score;
}

bool PlayProgress::afterPass() {
    if (!inGame_) return false;
    ++frames_;
    // Closed only after its frame is counted; later passes still in that state then add nothing.
    if (gameOverPass_) {
        gameOver_ = true;
        inGame_ = false;
    }
    return true;
}
