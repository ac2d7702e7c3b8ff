// SPDX-License-Identifier: MIT
#include "core/GmSettings.h"
#include "support/TestGame.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The screen at the default size: a 384 x 304 back buffer.
struct StageScreen : testing::Test {
    // The scratch folder takes its name from the running test, which gtest already knows while the
    // fixture is being constructed.
    TestGame game{testing::UnitTest::GetInstance()->current_test_info()->name()};
    TStage* stage = nullptr;
    BITMAP* target = nullptr;
    BITMAP* expected = nullptr;

    void SetUp() override {
        stage = game.addStage();
        ASSERT_NE(stage, nullptr);
        target = create_bitmap(384, 304);
        expected = create_bitmap(384, 304);
        // create_bitmap leaves the pixels undefined, so both bitmaps need a known background
        // before they can be compared.
        clear_to_color(target, 0);
        clear_to_color(expected, 0);
    }
    // gtest runs this even when the assertion in SetUp fails. The pointers are then still null,
    // which destroy_bitmap accepts.
    void TearDown() override {
        destroy_bitmap(target);
        destroy_bitmap(expected);
    }

    // Draws without running a pass, so a test chooses the moment by writing state and frameCount
    // itself.
    void drawStage() { stage->draw(target, game.main.camera); }
    // Background -1 makes the text transparent: only glyph pixels are written, and spaces leave
    // what is beneath them.
    void text(int x, int y, int colour, const std::string& s) {
        textprintf_ex(expected, font, x, y, colour, -1, "%s", s.c_str());
    }
    void picture(BITMAP* sprite, int x, int y) { draw_sprite(expected, sprite, x, y); }
    // Compares row by row and stops at the first mismatch, so a wrong picture reports one
    // coordinate instead of thousands.
    bool same() const {
        for (int y = 0; y < 304; ++y)
            for (int x = 0; x < 384; ++x)
                if (getpixel(target, x, y) != getpixel(expected, x, y)) {
                    ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
                    return false;
                }
        return true;
    }
    // makecol packs for the colour depth in force, so the colour is worked out on use, after the
    // fixture has set 32 bits.
    static int grey() { return makecol(128, 128, 128); }
    static int dark() { return makecol(64, 64, 64); }
};
} // namespace

// Title at frames where the cosine bob is at its extremes, cursor blinking.
TEST_F(StageScreen, TitleMenuCursorAndBob) {
    struct Case {
        int frame;
        int cursor;
        int titleTop; // bob + 152 - 48
        bool cursorBlack;
    };
    // The bob is the cosine's 16.16 value >> 13, with 256 frames to a turn. Frame 0 gives 65536 >>
    // 13 = 8, so 8 + 104 = 112. Frame 128 gives -8, so 96. Frame 136 is about -7.8, which the
    // shift rounds down to -8.
    const Case cases[] = {{0, 0, 112, false}, {128, 1, 96, false}, {136, 0, 96, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        stage->state = TStage::ST_TITLE;
        stage->frameCount = c.frame;
        stage->menuCursor = c.cursor;
        gSettings->score = 1200;
        gSettings->hiScore[0][0] = 5000;
        clear_to_color(target, 0);
        clear_to_color(expected, 0);
        drawStage();
        picture(stage->titleSprite, 136, c.titleTop);
        picture(stage->labelSprite, 384 - 88 - 32, 304 - 16 - 32);
        text(120, 225, grey(), "   START");
        text(120, 241, grey(), "   EXIT");
        // Row 0 puts the markers at y 225 and row 1 at 241. In the black phase they match the
        // cleared background and vanish.
        text(120, 225 + 16 * c.cursor, c.cursorBlack ? makecol(0, 0, 0) : grey(), ">>       <<");
        // With the cursor on the second row, the high score is expected to be blank although 5000
        // is set.
        text(48, 33, dark(),
             c.cursor ? "SCORE    1200 / HI         " : "SCORE    1200 / HI    5000");
        EXPECT_TRUE(same());
    }
}

TEST_F(StageScreen, GameOverPictureDropsIntoPlace) {
    stage->state = TStage::ST_RESULT;
    // frame: pixels above its resting place (the bob is 8 at frame 0 and
    // still 8 in whole pixels up to frame 31).
    const int cases[][2] = {{0, 32}, {1, 16}, {3, 8}, {31, 1}, {32, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        // The drops in the table equal 32 / (frame + 1) in whole numbers: 32 / 4 = 8 at frame 3,
        // and 32 / 33 = 0 at frame 32.
        stage->frameCount = c[0];
        clear_to_color(target, 0);
        clear_to_color(expected, 0);
        drawStage();
        const int bob = fixcos(itofix(c[0])) >> 13;
        // At frame 0 the top is 8 - 32 + 128 = 104; at frame 32 the bob is 5 and the drop is over,
        // giving 133.
        picture(stage->overSprite, 192 - 80, bob - c[1] + 152 - 24);
        text(48, 33, dark(), "SCORE       0 / HI       0");
        EXPECT_TRUE(same());
    }
}

TEST_F(StageScreen, ReplayCaptionOnlyDuringAReplayedGame) {
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", "LASTPLAY.log");
    const int caption = makecol(192, 192, 128);
    struct Case {
        int state;
        int replayMode;
        int frame;
        bool alt;
        int y; // 0: no caption
    };
    // The first row shows the caption; each later row changes just one of frame, Alt, replayMode
    // or state from it.
    const Case cases[] = {
        {TStage::ST_PLAY, -1, 5, false, 120},      {TStage::ST_PLAY, -1, 256, false, 237},
        {TStage::ST_PLAY, -1, 32, false, 0},       {TStage::ST_PLAY, -1, 5, true, 0},
        {TStage::ST_PLAY, 0, 5, false, 0},         {TStage::ST_GAME_SETUP, -1, 5, false, 0},
        {TStage::ST_TITLE_ENTER, -1, 5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " frame " << c.frame);
        stage->state = c.state;
        stage->frameCount = c.frame;
        gSettings->replayMode = c.replayMode;
        // key[] is global, so every case writes it; otherwise the Alt held in the fourth row would
        // carry over into the rest.
        key[KEY_ALT] = c.alt;
        clear_to_color(target, 0);
        clear_to_color(expected, 0);
        drawStage();
        // When y is 0 nothing is added to the expected picture, so a stray caption fails as a
        // pixel difference.
        if (c.y) {
            text(40, c.y, caption, "REPLAY >");
            text(40, c.y + 16, caption, "LASTPLAY.log");
        }
        text(48, 33, dark(), "SCORE       0 / HI       0");
        EXPECT_TRUE(same());
    }
    key[KEY_ALT] = 0;
}

// A frame of several passes (fast-forward) says so on the screen only.
TEST_F(StageScreen, FastForwardedReplayCaption) {
    std::snprintf(gSettings->replayFile, sizeof gSettings->replayFile, "%s", "LASTPLAY.log");
    stage->state = TStage::ST_PLAY;
    stage->frameCount = 5;
    gSettings->replayMode = -1;
    // Set only around the draw; the expected picture is the same as for a replay at normal speed.
    game.main.fastForward = -1;
    drawStage();
    game.main.fastForward = 0;
    // The back buffer gets the caption of any speed; ">>" is the screen's.
    const int caption = makecol(192, 192, 128);
    text(40, 120, caption, "REPLAY >");
    text(40, 136, caption, "LASTPLAY.log");
    text(48, 33, dark(), "SCORE       0 / HI       0");
    EXPECT_TRUE(same());
}
