// SPDX-License-Identifier: MIT
// The game's director and the only permanent task. It runs the title menu,
// starts a game (live and recorded, or replayed from the log named on the
// command line), creates the player and the background, schedules the
// enemies, notices the end of the game, saves the replay log, keeps the high
// score and goes back to the title by a scene switch that keeps only itself.
//
// GmMain::init creates it and adds it first. Button events reach it through
// its KeyListener side on the title and result screens (the player has them
// during play). Its draw (TStageScreen.cpp) paints the title, the replay
// caption, the game-over picture and the score line in back-buffer pixels.
#pragma once

#include "core/GmTask.h"
#include "input/KeyListener.h"
#include "stage/StageData.h"

class TStage : public GmTask, public KeyListener {
  public:
    enum State {
        ST_TITLE_ENTER,
        ST_TITLE,
        ST_GAME_START,
        ST_GAME_SETUP,
        ST_PLAY,
        ST_GAME_OVER,
        ST_RESULT,
        ST_TO_TITLE,
    };
    static constexpr const char* STAGE_FILENAME = "./data/stage.txt";
    // Key codes of the buttons (their primary keys).
    static constexpr int kCodeUp = KEY_UP;
    static constexpr int kCodeDown = KEY_DOWN;
    static constexpr int kCodeLeft = KEY_LEFT;
    static constexpr int kCodeRight = KEY_RIGHT;
    static constexpr int kCodeZ = KEY_Z;
    static constexpr int kCodeX = KEY_X;

    static TStage* createN(GmMain* owner);

    explicit TStage(GmMain* owner);
    ~TStage() override;

    // Cuts the four pictures from the sprite sheet (-1 without a message
    // when one cannot be cut), then loads the stage data file (its error,
    // printed).
    int init() override;
    void update() override;
    void hashState(StateHasher& hasher) const override;
    void draw(BITMAP* target, T2DCam* camera) override;

    // The title menu; nothing in any other state.
    void keyDown(int code) override;
    // A release of the Z button after 60 frames of the result screen goes
    // back to the title.
    void keyUp(int code) override;

    int LoadStageDataE(const char* path) { return ::LoadStageDataE(stageData, path); }

    int frameCount;
    int state;
    BITMAP* titleSprite;
    BITMAP* labelSprite;
    BITMAP* clearSprite;
    BITMAP* overSprite;
    int menuCursor;
    int menuLevel;
    // stageTable and stageCount: loaded and checked, not read by the flow.
    StageData stageData;
    int spawnInterval;
    int nextSpawnFrame;

  private:
    void enterTitle();
    void startGame();
    void setUpGame();
    void play();
    void endGame();
    void spawnEnemy(GmTask* player);
    // Adds a floating message and places it at the world point (x, y).
    void showMessage(const char* text, int lifetime, fixed x = 0, fixed y = 0);
    void drawTitle(BITMAP* target, int bob);
    void drawReplayCaption(BITMAP* target);
    void drawResult(BITMAP* target, int bob);
    void drawScoreLine(BITMAP* target);
};
