// SPDX-License-Identifier: MIT
#include "ActorWorld.h"
#include "actors/TDBul.h"
#include "actors/TPBul.h"
#include "actors/TPlayer.h"
#include "actors/TShilu.h"
#include "actors/TZakoRed.h"

namespace {
// Pins down, frame by frame, how the player's arrow and the enemy's bullet fly, collide and burst.
// The tests add shots to the fixture's root task, then call update, collide and draw by hand
// instead of running the main loop, so one update is one frame and a shot marked dead can still be
// inspected. burstStep carries the phase: 0 in flight, 1 once a burst is triggered, 2 when the
// shape has become the star.
struct BulletTest : ActorWorld {
    TPBul* arrow(fixed angle, fixed carrierVy = 0) {
        return add(TPBul::createN(&main, itofix(100), itofix(50), 0, carrierVy, angle, itofix(12)));
    }
};
} // namespace

TEST_F(BulletTest, AnArrowFlies65FramesThenBurstsWhereItIs) {
    // Fired straight right by a player falling at 1.5 px/frame.
    TPBul* shot = arrow(0, ftofix(1.5));
    EXPECT_EQ(shot->numVertices, 4);
    EXPECT_EQ(shot->vertices[1].y, itofix(-8));
    // Flight ends on the 65th update, which still moves the shot: x = 100 + 65 * 12 = 880, y = 50
    // + 65 * 1.5 = 147.5.
    for (int i = 0; i < 64; ++i) shot->update();
    EXPECT_EQ(shot->burstStep, 0);
    shot->update();
    EXPECT_EQ(shot->burstStep, 1);
    EXPECT_EQ(shot->x, itofix(100 + 65 * 12));
    EXPECT_EQ(shot->y, itofix(50) + 65 * ftofix(1.5));
    EXPECT_EQ(shot->numVertices, 4);

    // The next frame only turns it into the star.
    shot->update();
    EXPECT_EQ(shot->burstStep, 2);
    EXPECT_EQ(shot->numVertices, 8);
    EXPECT_EQ(shot->vertices[3].x, itofix(-15));
    EXPECT_EQ(shot->scale, itofix(1));
    EXPECT_EQ(shot->w, itofix(16));
    EXPECT_EQ(shot->x, itofix(100 + 65 * 12));
}

TEST_F(BulletTest, TheBurstBoxSwellsHoldsAndShrinksOver34Frames) {
    TPBul* shot = arrow(0);
    shot->burstStep = 1;
    // This update only swaps in the star, so frame 1 of the loop is the first to scale.
    shot->update();
    const fixed up = fixdiv(itofix(105), itofix(100));
    const fixed down = fixdiv(itofix(8), itofix(10));
    // The expected scale is multiplied frame by frame in fixed point, since the exact comparison
    // has to share the rounding of every step. Five growths give 1.05^5 = 1.276, frames 6 to 19
    // hold it, and the 15 frames from 20 to 34 shrink it by 0.8^15 = 0.0352.
    fixed scale = itofix(1);
    for (int frame = 1; frame <= 34; ++frame) {
        const fixed before = shot->angle;
        shot->update();
        if (frame <= 5)
            scale = fixmul(scale, up);
        else if (frame > 19)
            scale = fixmul(scale, down);
        ASSERT_EQ(shot->scale, scale) << frame;
        EXPECT_EQ(shot->w, fixmul(itofix(40), scale)) << frame;
        EXPECT_EQ(shot->h, itofix(16));
        EXPECT_EQ(shot->angle - before, itofix(12));
        EXPECT_EQ(shot->dead != 0, frame == 34) << frame;
    }
    EXPECT_NEAR(fixtof(shot->scale), 1.276 * 0.0352, 0.002);
}

TEST_F(BulletTest, OnlyAnEnemyStartsTheArrowsBurst) {
    TPBul* shot = arrow(0);
    TZakoRed* enemy = add(TZakoRed::createN(&main, 0, 0));
    TDBul* enemyShot = add(TDBul::createN(&main, 0, 0, 0, 0, 0, itofix(3)));
    TPlayer* player = add(TPlayer::createN(&main));
    shot->collide(enemyShot);
    shot->collide(player);
    EXPECT_EQ(shot->burstStep, 0);
    shot->collide(enemy);
    EXPECT_EQ(shot->burstStep, 1);
    shot->update();
    // A second hit during the burst must not set the step back to 1, which would start it over.
    shot->collide(enemy);
    EXPECT_EQ(shot->burstStep, 2);
}

TEST_F(BulletTest, AFlyingArrowHasABlackRimTheStarNone) {
    BITMAP* target = create_bitmap_ex(32, 384, 304);
    clear_to_color(target, makecol(1, 2, 3));
    TPBul* shot = add(TPBul::createN(&main, 0, 0, 0, 0, 0, 0));
    shot->draw(target, main.camera);
    // Tip (10, 0) from the origin (192, 152); inside, just behind the tip.
    EXPECT_EQ(getpixel(target, 202, 152), makecol(0, 0, 0));
    EXPECT_EQ(getpixel(target, 198, 152), makecol(128, 128, 128));
    // Drawing the black rim must not leave its outline flag or colour behind in the task.
    EXPECT_EQ(shot->outline, 0);
    EXPECT_EQ(shot->color, makecol(128, 128, 128));

    shot->burstStep = 1;
    shot->update();
    clear_to_color(target, makecol(1, 2, 3));
    shot->draw(target, main.camera);
    EXPECT_EQ(getpixel(target, 207, 152), makecol(128, 128, 128));
    EXPECT_EQ(getpixel(target, 212, 172), makecol(128, 128, 128));
    destroy_bitmap(target);
}

TEST_F(BulletTest, AnEnemyBulletFlies241FramesCarryingItsShootersSpeed) {
    TDBul* shot = add(TDBul::createN(&main, itofix(10), itofix(20), ftofix(0.5), ftofix(-0.25),
                                     itofix(128), itofix(3)));
    EXPECT_EQ(shot->w, itofix(8));
    EXPECT_EQ(shot->color, makecol(64, 128, 32));
    EXPECT_EQ(shot->numVertices, 4);
    // Angle 128 is half a turn, so the bullet heads left: x = 10 - 241 * 3 + 241 * 0.5 = -592.5.
    // It is still alive after 240 updates and dies on the 241st.
    for (int i = 0; i < 240; ++i) shot->update();
    EXPECT_EQ(shot->dead, 0);
    shot->update();
    EXPECT_NE(shot->dead, 0);
    EXPECT_EQ(shot->x, itofix(10) - itofix(723) + 241 * ftofix(0.5));
    EXPECT_EQ(shot->y, itofix(20) - 241 * ftofix(0.25));
}

TEST_F(BulletTest, AnEnemyBulletMarksThePlayerAndFliesOn) {
    TDBul* shot = add(TDBul::createN(&main, itofix(10), itofix(20), 0, 0, 0, itofix(3)));
    TZakoRed* enemy = add(TZakoRed::createN(&main, 0, 0));
    TPBul* arrowShot = arrow(0);
    shot->collide(enemy);
    shot->collide(arrowShot);
    EXPECT_TRUE(tasksOf<TShilu>().empty());

    TPlayer* player = add(TPlayer::createN(&main));
    shot->collide(player);
    expectBursts(1, makecol(255, 255, 128), 1, itofix(4));
    EXPECT_EQ(tasksOf<TShilu>()[0]->x, itofix(10));
    EXPECT_EQ(tasksOf<TShilu>()[0]->y, itofix(20));
    EXPECT_EQ(shot->dead, 0);
    EXPECT_EQ(shot->burstStep, 0);
}

TEST_F(BulletTest, AnEnemyBulletsDormantBurstKeepsItsBox) {
    TDBul* shot = add(TDBul::createN(&main, 0, 0, 0, 0, 0, itofix(3)));
    shot->burstStep = 1;
    // One update to become the star plus the 34 burst frames; unlike the arrow's, the box stays 8
    // wide throughout.
    for (int i = 0; i < 35; ++i) shot->update();
    EXPECT_EQ(shot->numVertices, 8);
    EXPECT_EQ(shot->w, itofix(8));
    EXPECT_NE(shot->dead, 0);
}
