// SPDX-License-Identifier: MIT
// Positions at the ends of the 16.16 range. A player who keeps jumping climbs
// past -32768.0 within seconds of the start, and bullets fly far beyond the
// field's wrap at 32000.0: moving past either end wraps around instead of
// overflowing, and a player crossing the top joins the field's own wrap.
#include "ActorWorld.h"
#include "actors/TDBul.h"
#include "actors/TPlayer.h"
#include "actors/TZakoRed.h"
#include "gfx/TBackground.h"

namespace {
struct RangeEdgeTest : ActorWorld {};

TEST_F(RangeEdgeTest, APlayerClimbingPastTheTopLandsAtTheFieldsWrap) {
    TPlayer* player = add(TPlayer::createN(&main));
    player->y = itofix(-32760);
    player->keyDown(KEY_X);
    for (int i = 0; i < 5; ++i) player->update();
    EXPECT_EQ(player->y, itofix(-32767) - (1 << 15)); // -32767.5, rising at 1.5
    player->update();
    EXPECT_EQ(player->y, 0);
    EXPECT_EQ(player->vy, 0);
    EXPECT_EQ(player->jumpTimer, 0);
}

TEST_F(RangeEdgeTest, BulletsAndEnemiesLeavingOneEndComeBackAtTheOther) {
    // Straight up at 3 px a frame from -32767: one frame later 32766.
    TDBul* bullet =
        add(TDBul::createN(&main, itofix(160), itofix(-32767), 0, 0, itofix(192), itofix(3)));
    TZakoRed* enemy = add(TZakoRed::createN(&main, itofix(10), itofix(32767)));
    enemy->active = 1;
    enemy->age = 100;
    enemy->vx = itofix(-2);
    enemy->vy = itofix(2);
    bullet->update();
    enemy->update(); // no player: it drifts with its speeds
    EXPECT_EQ(bullet->y, itofix(32766));
    EXPECT_EQ(enemy->y, itofix(-32767));
    EXPECT_EQ(enemy->x, itofix(8));
}

TEST_F(RangeEdgeTest, TheScreenShowsWhatIsNearAcrossTheEnd) {
    main.camera->y = itofix(-32760);
    TDBul* bullet = add(TDBul::createN(&main, 0, itofix(32760), 0, 0, 0, 0));
    EXPECT_EQ(bullet->screenY(main.camera), itofix(main.camera->originY - 16));
    // Whole passes over tasks on both sides of the end draw and collide.
    TPlayer* player = add(TPlayer::createN(&main));
    player->y = itofix(-32766);
    player->keyDown(KEY_X);
    for (int i = 0; i < 4; ++i) main.runPass();
    EXPECT_EQ(player->y, 3 << 13); // wrapped to 0 in the second pass, then two frames of gravity
}
// Angles that grow with the frame count pass the ends of the range in a long
// game: the life dots' at age 10923, the background's sway at frame 16384.
// They are drawn as at the same angle within one turn.
TEST_F(RangeEdgeTest, LifeDotsAndTheSwayDrawAlikeWhenTheirAngleWraps) {
    BITMAP* early = create_bitmap_ex(32, 384, 304);
    BITMAP* late = create_bitmap_ex(32, 384, 304);
    auto same = [&] {
        for (int y = 0; y < early->h; ++y)
            for (int x = 0; x < early->w; ++x)
                if (getpixel(early, x, y) != getpixel(late, x, y)) return false;
        return true;
    };
    TPlayer* player = add(TPlayer::createN(&main));
    player->x = player->y = 0;
    player->lives = 1;
    player->age = 171; // dot angle 3 * 171 = 513 turns of 1/256: 1.0
    clear_to_color(early, 0);
    player->draw(early, main.camera);
    player->age = 10923; // 32769: also 1.0, with the raw angle at 0x80010000
    clear_to_color(late, 0);
    player->draw(late, main.camera);
    EXPECT_TRUE(same());

    TBackground* background = add(TBackground::createN(&main));
    clear_to_color(early, 0);
    background->draw(early, main.camera);
    background->frameCount = 16384; // sway angle 32768.0: a whole number of turns
    clear_to_color(late, 0);
    background->draw(late, main.camera);
    EXPECT_TRUE(same());
    destroy_bitmap(early);
    destroy_bitmap(late);
}
} // namespace
