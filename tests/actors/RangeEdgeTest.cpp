// Positions at the ends of the 16.16 range. A player who keeps jumping climbs
// past -32768.0 within seconds of the start, and bullets fly far beyond the
// field's wrap at 32000.0: moving past either end wraps around instead of
// overflowing, and a player crossing the top joins the field's own wrap.
#include "ActorWorld.h"
#include "actors/TDBul.h"
#include "actors/TPlayer.h"
#include "actors/TZakoRed.h"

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
} // namespace
