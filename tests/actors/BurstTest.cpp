// SPDX-License-Identifier: MIT
#include "ActorWorld.h"
#include "actors/TShilu.h"

namespace {
using BurstTest = ActorWorld;
}

// Two draws are thrown away first, because 1549 gives a speed of 1549 * 16 / 32767 = 0: a piece
// made from them would stand still, and the signs of its speeds could not be checked.
TEST_F(BurstTest, DirectionThenSpeedFromTwoDraws) {
    // Seed 0 gives 1549, 1549, 13674, 26843: the piece gets the last two.
    randSeed(0);
    randNext(0);
    randNext(0);
    TShilu* piece =
        add(TShilu::createN(&main, itofix(5), itofix(6), makecol(1, 2, 3), 0, itofix(4)));
    // Direction 13674 * 255 / 32767 = 106, speed 26843 * 16 / 32767 = 13.
    EXPECT_EQ(piece->vx, fixmul(fixcos(itofix(106)), itofix(13)));
    EXPECT_EQ(piece->vy, fixmul(fixsin(itofix(106)), itofix(13)));
    // A full turn is 256, so direction 106 lies between a quarter (64) and a half (128): the
    // cosine is negative and the sine positive, which on screen is left and down.
    EXPECT_LT(piece->vx, 0);
    EXPECT_GT(piece->vy, 0);
    EXPECT_EQ(piece->x, itofix(5));
    EXPECT_EQ(piece->color, makecol(1, 2, 3));
    EXPECT_EQ(piece->outline, 0);
    EXPECT_EQ(piece->scale, itofix(4));
    EXPECT_EQ(piece->w, 0);
    EXPECT_EQ(piece->numVertices, 4);
    EXPECT_EQ(piece->vertices[2].x, -ftofix(2.5));
}

TEST_F(BurstTest, AStillPieceFallsSpinsAndShrinks) {
    // Looks for a place in the stream where the second of two draws is below 2048, the smallest
    // value that gives a speed of 1. The search also leaves stream 0 at that place, so nothing may
    // draw before the piece is made.
    int skip = 0;
    while (peekRandom(1, skip, 2)[1] * 16 / 32767 != 0) ++skip;
    TShilu* piece = add(TShilu::createN(&main, itofix(5), itofix(6), 0, 1, itofix(1)));
    ASSERT_EQ(piece->vx, 0);
    ASSERT_EQ(piece->vy, 0);
    const fixed gravity = fixdiv(itofix(2), itofix(10));
    piece->update();
    piece->update();
    EXPECT_EQ(piece->x, itofix(5));
    // Gravity is added before the move: the two updates move the piece by one and then two
    // gravities, three in all.
    EXPECT_EQ(piece->vy, 2 * gravity);
    EXPECT_EQ(piece->y, itofix(6) + 3 * gravity);
    EXPECT_EQ(piece->angle, itofix(20));
    // 0xE666 is about 0.9. The products are nested as the updates make them, since each fixmul
    // rounds and a single factor of 0.81 could differ in the last bit.
    EXPECT_EQ(piece->scale, fixmul(fixmul(itofix(1), 0xE666), 0xE666));
}

TEST_F(BurstTest, LivesExactly79UpdatesAndNeverCollides) {
    TShilu* piece = add(TShilu::createN(&main, 0, 0, 0, 0, itofix(4)));
    for (int i = 1; i <= 79; ++i) {
        piece->update();
        EXPECT_EQ(piece->dead != 0, i == 79) << i;
        EXPECT_EQ(piece->w, 0);
        // 20 pixels across at first, under one after 29 frames.
        if (i == 28) {
            // The piece is 5 units wide before scaling: 5 * 4 * 0.9^28 is about 1.05, and one more
            // frame makes it about 0.94.
            EXPECT_GE(5 * piece->scale, itofix(1));
        }
        if (i == 29) {
            EXPECT_LT(5 * piece->scale, itofix(1));
        }
    }
}

TEST_F(BurstTest, AddBurstsMakesEachPieceWithItsOwnDraws) {
    const std::vector<int> draws = peekRandom(77, 0, 6);
    TShilu::addBursts(3, &main, itofix(1), itofix(2), makecol(9, 9, 9), 1, itofix(3));
    auto pieces = tasksOf<TShilu>();
    ASSERT_EQ(pieces.size(), 3u);
    // The newest piece is first in the list.
    for (int i = 0; i < 3; ++i) {
        // Index 2 - i turns the newest-first list back into creation order, so piece i is matched
        // with draws 2i and 2i + 1.
        const TShilu* piece = pieces[2 - i];
        const int direction = draws[2 * i] * 255 / 32767;
        const int speed = draws[2 * i + 1] * 16 / 32767;
        EXPECT_EQ(piece->vx, fixmul(fixcos(itofix(direction)), itofix(speed))) << i;
        EXPECT_EQ(piece->outline, 1);
        EXPECT_EQ(piece->scale, itofix(3));
    }
    // A full list refuses a piece; the draws are made all the same.
    while (main.taskCount < GmMain::kMaxTasks) main.addChildE(new GmTask(&main));
    // Starts after the six draws already used. The refused piece takes the next two, so the third
    // value peeked is what the stream must give afterwards.
    const int next = peekRandom(77, 6, 3)[2];
    TShilu::addBurst(&main, 0, 0, 0, 0, itofix(1));
    EXPECT_EQ(main.taskCount, GmMain::kMaxTasks);
    EXPECT_EQ(randNext(0), next);
}
