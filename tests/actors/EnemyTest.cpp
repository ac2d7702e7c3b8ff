// SPDX-License-Identifier: MIT
#include "ActorWorld.h"
#include "actors/TDBul.h"
#include "actors/TPBul.h"
#include "actors/TShilu.h"
#include "actors/TZakoRed.h"

namespace {
// Every peek in this fixture starts from this one seed, so drawsMade alone tells where stream 0
// stands.
constexpr int kSeed = 523;

// The player here is a plain task, enough for enemies that only need a position to steer and aim
// at. Tests choose the kind of an enemy through the random stream and its moment in life through
// its age, then compare its behaviour with draws peeked beforehand.
struct EnemyTest : ActorWorld {
    void SetUp() override {
        ActorWorld::SetUp();
        target = add(new GmTask(&main));
        main.player = target;
        placePlayer(100, 100);
    }
    void placePlayer(int x, int y) {
        target->x = itofix(x);
        target->y = itofix(y);
    }
    // Positions stream 0 so that the next enemy is of the given kind, and
    // creates it; drawsMade then counts the draws since seeding.
    TZakoRed* spawn(int kind, int x, int y) {
        // Counts the draws to skip until one gives the wanted kind. The last peek leaves the
        // stream just before that draw, and creation then takes it and one more: if the match
        // comes after 4 skipped draws, drawsMade ends at 6.
        drawsMade = 0;
        while ((peekRandom(kSeed, drawsMade, 1)[0] & 0xFF) % 3 != kind) ++drawsMade;
        drawsMade += 2;
        return add(TZakoRed::createN(&main, itofix(x), itofix(y)));
    }
    // An enemy past materialising whose next update is number age + 1.
    TZakoRed* alive(int kind, int x, int y, int age = 40) {
        TZakoRed* enemy = spawn(kind, x, y);
        // Sets by hand what the end of materialising sets, the active flag and the 24 pixel box,
        // so that a test need not run those frames first.
        enemy->active = 1;
        enemy->w = enemy->h = itofix(24);
        enemy->age = age;
        return enemy;
    }
    // The next draw of stream 0, leaving the stream as it is.
    int upcoming() const { return peekRandom(kSeed, drawsMade, 1)[0]; }
    // Updates until a shot appears; the number of updates, or -1.
    int updatesUntilShot(TZakoRed* enemy, int limit) {
        // Stops at the first shot found, so the world must hold no enemy shot when this is called;
        // one left from before would give 1 at once.
        for (int i = 1; i <= limit; ++i) {
            enemy->update();
            if (!tasksOf<TDBul>().empty()) return i;
        }
        return -1;
    }
    GmTask* target = nullptr;
    int drawsMade = 0;
};
} // namespace

TEST_F(EnemyTest, KindAndMaterialisingCellComeFromTheFirstTwoDraws) {
    struct Case {
        int kind, firePeriod, fireDelay, aimSideways;
        fixed accel;
    } cases[] = {{0, 160, 100, 1, itofix(2)}, {1, 32, 30, 1, 256}, {2, 220, 100, 0, itofix(1)}};
    for (const Case& c : cases) {
        TZakoRed* enemy = spawn(c.kind, 7, 8);
        // spawn has counted both creation draws, so the second one is at drawsMade - 1. Peeking
        // there moves the stream back by one, which does no harm because the next spawn positions
        // it afresh.
        const int second = peekRandom(kSeed, drawsMade - 1, 1)[0];
        EXPECT_EQ(enemy->kind, c.kind);
        EXPECT_EQ(enemy->firePeriod, c.firePeriod);
        EXPECT_EQ(enemy->fireDelay, c.fireDelay);
        EXPECT_EQ(enemy->aimSideways, c.aimSideways);
        EXPECT_EQ(enemy->accel, c.accel);
        // Bit 2 of the second draw picks between the two cells used while materialising.
        EXPECT_EQ(enemy->frame, (second & 4) ? 3 : 1);
        EXPECT_EQ(enemy->sprite, enemy->cells[enemy->frame]);
        // Each kind has its own row of four 32 pixel cells: for kind 2 the row starts at 64 + 64 =
        // 128.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cellOrigin(enemy->cells[i]), std::make_pair(32 * i, 64 + 32 * c.kind));
        EXPECT_EQ(enemy->w, 0);
        EXPECT_EQ(enemy->hp, 1);
    }
}

TEST_F(EnemyTest, MaterialisesFor30FramesUntouchableStillAndWithoutDraws) {
    TZakoRed* enemy = spawn(0, 150, 120);
    const int next = upcoming();
    // The 30th update still leaves the box empty; the 31st, run on its own below, gives the enemy
    // its size and makes it active, yet neither moves it nor draws a number.
    for (int i = 0; i < 30; ++i) enemy->update();
    EXPECT_EQ(enemy->w, 0);
    EXPECT_EQ(enemy->active, 0);
    enemy->update();
    EXPECT_EQ(enemy->w, itofix(24));
    EXPECT_EQ(enemy->h, itofix(24));
    EXPECT_EQ(enemy->active, 1);
    EXPECT_EQ(enemy->x, itofix(150));
    EXPECT_EQ(enemy->y, itofix(120));
    EXPECT_EQ(randNext(0), next);
}

// The random draw enters the sideways push only. The vertical push is a fixed amount scaled by the
// enemy's accel: 0x1000 gives 8192 at kind 0's 2.0, but only 16 at kind 1's raw 256. A player
// straight above or below counts as being to the right, hence the sign of 1 at equal x.
TEST_F(EnemyTest, SteersTowardsThePlayerWithOneDrawPerFrame) {
    struct Case {
        const char* name;
        int kind, age, px, py;
        // Push as multiples of the random part, in quarters (4 = full).
        int axSign, axQuarters;
        fixed vy;
        int frame;
    } cases[] = {
        {"far right of the player", 0, 40, 100, 300, -1, 4, 2048, 0},
        {"close, level", 0, 40, 210, 300, -1, 3, 1536, 0},
        {"close, player above, young", 0, 40, 300, 200, 1, 3, -2048, 2},
        {"player above, old", 0, 70, 300, 100, 1, 4, -8192, 2},
        {"player below", 0, 40, 300, 500, 1, 4, 8192, 2},
        {"kind 1 barely moves", 1, 40, 100, 400, -1, 4, 16, 0},
        {"kind 2, close but over 96 wide", 2, 40, 400, 300, 1, 4, 768, 2},
    };
    for (const Case& c : cases) {
        TZakoRed* enemy = alive(c.kind, 300, 300, c.age);
        placePlayer(c.px, c.py);
        // Must be read before the update, which uses up this draw. Peeking leaves the stream in
        // place, so the enemy gets the same value.
        const int r = upcoming();
        // The random part runs from 512 to 767, and three quarters of the push remain when the
        // player is close.
        const fixed push = fixmul((r & 0xFF) + 0x200, enemy->accel) * c.axQuarters / 4;
        enemy->update();
        EXPECT_EQ(enemy->vx, c.axSign * push) << c.name;
        EXPECT_EQ(enemy->vy, c.vy) << c.name;
        EXPECT_EQ(enemy->frame, c.frame) << c.name;
        EXPECT_EQ(enemy->sprite, enemy->cells[c.frame]) << c.name;
        // The new speed already counts in the frame that sets it: the enemy moves after steering.
        EXPECT_EQ(enemy->x, itofix(300) + enemy->vx) << c.name;
        EXPECT_EQ(enemy->y, itofix(300) + enemy->vy) << c.name;
        EXPECT_EQ(enemy->dead, 0) << c.name;
        enemy->dead = -1;
    }
}

// The limits are the ends of the random part times an accel of 2: 512 * 2 = 1024 and 767 * 2 =
// 1534. They are negative because the player is on the left.
TEST_F(EnemyTest, AKindZeroPushIsBetween1024And1534RawUnits) {
    TZakoRed* enemy = alive(0, 300, 100);
    for (int i = 0; i < 20; ++i) {
        // Speed and place are put back each time, so that every round measures a single push at
        // the same sideways distance instead of a sum.
        enemy->vx = 0;
        enemy->x = itofix(300);
        enemy->update();
        EXPECT_LE(enemy->vx, -1024);
        EXPECT_GE(enemy->vx, -1534);
    }
}

TEST_F(EnemyTest, SpeedsAreClampedAndAFarEnemyIsDroppedSilently) {
    TZakoRed* enemy = alive(0, 300, 100);
    // Both speeds start at their limits, and the player is down and to the left, so the pushes
    // would take them further. Unchanged values show the clamp at work.
    enemy->vx = itofix(-2);
    enemy->vy = itofix(4);
    placePlayer(0, 700);
    enemy->update();
    EXPECT_EQ(enemy->vx, itofix(-2));
    EXPECT_EQ(enemy->vy, itofix(4));
    // 501 pixels apart: dropped, but the frame still moves it, with no effects.
    EXPECT_NE(enemy->dead, 0);
    EXPECT_EQ(enemy->x, itofix(298));
    // Leaving by distance is not a kill: no pieces burst and nothing is scored.
    EXPECT_TRUE(tasksOf<TShilu>().empty());
    EXPECT_EQ(settings->score, 0);
}

TEST_F(EnemyTest, WithoutAPlayerItDriftsAndDrawsNothing) {
    TZakoRed* enemy = alive(0, 300, 100);
    enemy->vx = itofix(1);
    enemy->vy = itofix(-1);
    // A countdown in progress must stand still as well, because without a player there is nothing
    // to fire at.
    enemy->fireCountdown = 5;
    main.player = nullptr;
    const int next = upcoming();
    enemy->update();
    EXPECT_EQ(enemy->x, itofix(301));
    EXPECT_EQ(enemy->y, itofix(99));
    EXPECT_EQ(enemy->fireCountdown, 5);
    EXPECT_EQ(randNext(0), next);
}

// The trigger falls at half the firing period, age 80 of 160 for kind 0 and 16 of 32 for kind 1.
// The enemies start one frame younger, so the first update is the trigger.
TEST_F(EnemyTest, ASidewaysShotFollowsItsTriggerByTheDelay) {
    struct Case {
        int kind, triggerAge, px;
        fixed angle;
    } cases[] = {{0, 80, 100, itofix(128)}, {1, 16, 500, 0}};
    for (const Case& c : cases) {
        placePlayer(c.px, 100);
        TZakoRed* enemy = alive(c.kind, 300, 100, c.triggerAge - 1);
        enemy->update();
        // The trigger sets the countdown and the same update already takes one off: a delay of 100
        // reads 99 here, and the shot leaves 99 updates later, when it reaches 0.
        EXPECT_EQ(enemy->fireCountdown, enemy->fireDelay - 1);
        EXPECT_EQ(updatesUntilShot(enemy, 200), enemy->fireDelay - 1);
        EXPECT_EQ(enemy->fireCountdown, 0);
        auto shots = tasksOf<TDBul>();
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0]->angle, c.angle);
        EXPECT_EQ(shots[0]->speed, itofix(3));
        // Fired from where the enemy stood before this frame's move, with its speed.
        EXPECT_EQ(shots[0]->x + enemy->vx, enemy->x);
        EXPECT_EQ(shots[0]->y + enemy->vy, enemy->y);
        EXPECT_EQ(shots[0]->carrierVx, enemy->vx);
        EXPECT_EQ(shots[0]->carrierVy, enemy->vy);
        // The pass takes the flagged enemy and shot out of the list, so the next case starts
        // without a shot. It also sets main.player anew and finds no real player in the list, so
        // the pointer has to be restored.
        enemy->dead = shots[0]->dead = -1;
        main.runPass();
        main.player = target;
    }
}

TEST_F(EnemyTest, AnAimedShotGoesWhereThePlayerIsWhenItLeaves) {
    TZakoRed* enemy = alive(2, 300, 100, 109);
    // With no accel the enemy stays at (300, 100), which keeps the expected angle exact.
    enemy->accel = 0;
    enemy->update();
    ASSERT_EQ(enemy->fireCountdown, 99);
    // The player moves after the trigger, even out of vertical range.
    placePlayer(200, 400);
    EXPECT_EQ(updatesUntilShot(enemy, 200), 99);
    auto shots = tasksOf<TDBul>();
    ASSERT_EQ(shots.size(), 1u);
    // The arguments are the way from the enemy to the player, 400 - 100 down and 200 - 300 across.
    // The mask brings an angle into one turn, 0 up to 256.0, as fixatan2 gives negative values for
    // upward directions. Down and left lies between 64 and 128.
    EXPECT_EQ(shots[0]->angle, fixatan2(itofix(300), itofix(-100)) & 0xFFFFFF);
    EXPECT_GT(shots[0]->angle, itofix(64));
    EXPECT_LT(shots[0]->angle, itofix(128));
}

TEST_F(EnemyTest, NoTriggerWhenThePlayerIs160PixelsAwayVertically) {
    placePlayer(100, 260);
    TZakoRed* enemy = alive(0, 300, 100, 79);
    // Stops the vertical push, which would otherwise carry the enemy closer than the 160 pixels
    // being tested. The update reaches age 80, so distance alone holds the trigger back.
    enemy->accel = 0;
    enemy->update();
    EXPECT_EQ(enemy->fireCountdown, 0);
}

TEST_F(EnemyTest, DrawsTheMaterialisingBarAndTheChargeCircle) {
    // This bitmap hides the fixture's member of the same name until the end of the test;
    // main.player still points to the task. With the camera on the enemy, the enemy is drawn at
    // the bitmap's centre, (192, 152).
    BITMAP* target = create_bitmap_ex(32, 384, 304);
    main.camera->x = itofix(300);
    main.camera->y = itofix(100);
    TZakoRed* enemy = spawn(0, 300, 100);
    struct BarCase {
        int age, half, color;
    } bars[] = {
        {1, 33, makecol(255, 0, 64)}, {2, 32, makecol(0, 0, 64)}, {30, 0, makecol(0, 0, 64)}};
    for (const BarCase& b : bars) {
        clear_to_color(target, makecol(1, 1, 1));
        enemy->age = b.age;
        enemy->draw(target, main.camera);
        // Opposite corners of the bar must have its colour, while the row below and a column to
        // the right must still be background. That fixes its height at each age and its width at
        // about 64 pixels.
        EXPECT_EQ(getpixel(target, 192 + 31, 152 + b.half), b.color) << b.age;
        EXPECT_EQ(getpixel(target, 192 - 32, 152 - b.half), b.color) << b.age;
        EXPECT_EQ(getpixel(target, 192 + 31, 152 + b.half + 1), makecol(1, 1, 1)) << b.age;
        EXPECT_EQ(getpixel(target, 192 + 33, 152), makecol(1, 1, 1)) << b.age;
    }

    enemy->active = 1;
    enemy->w = itofix(24);
    struct CircleCase {
        int countdown, x, color;
    } circles[] = {{99, 192 + 99, makecol(64, 128, 32)},
                   {25, 192 + 25, makecol(64, 128, 32)},
                   {25, 192 + 20, makecol(1, 1, 1)},
                   {24, 192 + 20, makecol(128, 255, 64)},
                   {0, 192 + 20, makecol(1, 1, 1)}};
    // The circle's radius is the countdown itself. At 25 it is still an outline, so a point 20
    // pixels out is background; at 24 it is filled in a brighter colour, and at 0 nothing is
    // drawn.
    for (const CircleCase& c : circles) {
        clear_to_color(target, makecol(1, 1, 1));
        enemy->fireCountdown = c.countdown;
        enemy->draw(target, main.camera);
        EXPECT_EQ(getpixel(target, c.x, 152), c.color) << c.countdown;
    }
    destroy_bitmap(target);
}

TEST_F(EnemyTest, TwoArrowsOnOneEnemyInOnePass) {
    TZakoRed* enemy = alive(0, 100, 100);
    TPBul* first = add(TPBul::createN(&main, itofix(100), itofix(100), 0, 0, 0, itofix(12)));
    TPBul* second = add(TPBul::createN(&main, itofix(104), itofix(100), 0, 0, 0, itofix(12)));
    // Only the collision step runs, so nothing moves and the boxes meet exactly where the test put
    // them.
    main.checkCollisions();
    // The newer arrow comes first in the list and takes the enemy; its box is
    // then empty and the older arrow flies on.
    EXPECT_EQ(second->burstStep, 1);
    EXPECT_EQ(first->burstStep, 0);
    EXPECT_NE(enemy->dead, 0);
    EXPECT_EQ(enemy->w, 0);
    EXPECT_EQ(enemy->h, 0);
    // Both arrows overlap the enemy, but it is scored once.
    EXPECT_EQ(settings->score, 100);
    expectBursts(5, makecol(128, 255, 128), 1, itofix(4));
}

TEST_F(EnemyTest, OneArrowOnTwoEnemiesDestroysBoth) {
    TZakoRed* left = alive(0, 90, 100);
    TZakoRed* right = alive(0, 110, 100);
    TPBul* shot = add(TPBul::createN(&main, itofix(100), itofix(100), 0, 0, 0, itofix(12)));
    // The arrow lies inside both boxes. Starting to burst on one enemy does not keep it from
    // hitting the other in the same pass, so there are two scores of 100 and two bursts of 5
    // pieces.
    main.checkCollisions();
    EXPECT_NE(left->dead, 0);
    EXPECT_NE(right->dead, 0);
    EXPECT_EQ(shot->burstStep, 1);
    EXPECT_EQ(settings->score, 200);
    EXPECT_EQ(tasksOf<TShilu>().size(), 10u);
}

TEST_F(EnemyTest, OnlyPlayerArrowsHurtAndExtraHitPointsAbsorbAHit) {
    TZakoRed* enemy = alive(0, 100, 100);
    TDBul* enemyShot = add(TDBul::createN(&main, 0, 0, 0, 0, 0, itofix(3)));
    // collide is called directly, without the box test, so the positions do not matter and the
    // outcome depends only on what the other task is.
    enemy->collide(enemyShot);
    enemy->collide(target);
    EXPECT_EQ(enemy->hp, 1);
    EXPECT_TRUE(tasksOf<TShilu>().empty());

    // With a hit point left, the enemy loses one, throws a single piece instead of five, keeps its
    // box and earns no score.
    enemy->hp = 2;
    TPBul* shot = add(TPBul::createN(&main, 0, 0, 0, 0, 0, itofix(12)));
    enemy->collide(shot);
    EXPECT_EQ(enemy->hp, 1);
    EXPECT_EQ(enemy->dead, 0);
    EXPECT_EQ(enemy->w, itofix(24));
    EXPECT_EQ(tasksOf<TShilu>().size(), 1u);
    EXPECT_EQ(settings->score, 0);
}
