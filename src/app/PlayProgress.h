// SPDX-License-Identifier: MIT
// Counts the frames of play of a game pass by pass, as every tool that
// compares games counts them: a game starts with the pass that finds the
// stage in its game-start state (frame 1) and ends with its game-over pass
// (the pass in which a live game saves its log), or with a pass that finds
// it going back to the title (a game abandoned with Q). The score of the
// game-over pass is the score as that pass starts, the one the log's
// "score:" line holds (see HeadlessPlay.h for why).
//
// The headless loop (playToGameOver) and the browser build's per-pass
// bookkeeping (web/) drive it: beforePass with what the pass will find,
// afterPass once it has run.
#pragma once

class PlayProgress {
  public:
    // The stage's state and the running score as the next pass finds them.
    void beforePass(int stageState, int score);
    // After that pass: true when it was a frame of play (frames() counts it).
    bool afterPass();

    // A game has started and has not ended yet.
    bool inGame() const { return inGame_; }
    // Frames of play of the current (or last) game.
    long long frames() const { return frames_; }
    // The pass that beforePass announced is the game-over pass.
    bool gameOverPass() const { return gameOverPass_; }
    // The current game has reached its game-over pass.
    bool gameOver() const { return gameOver_; }
    // The score as the game-over pass started; 0 before it.
    int gameOverScore() const { return gameOverScore_; }
    // Counts up by one for every game started.
    int games() const { return games_; }

  private:
    bool inGame_ = false;
    bool gameOverPass_ = false;
    bool gameOver_ = false;
    long long frames_ = 0;
    int gameOverScore_ = 0;
    int games_ = 0;
};
