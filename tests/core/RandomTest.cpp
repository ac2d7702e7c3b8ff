// SPDX-License-Identifier: MIT
#include "core/Random.h"

#include <gtest/gtest.h>

// The generator's state is process-wide; the unseeded value must be checked
// before anything else in this program draws or seeds.
TEST(Random, UnseededFirstValueAndSeededSequences) {
    EXPECT_EQ(randNext(0), 6241);

    randSeed(0);
    EXPECT_EQ(randNext(0), 1549);
    EXPECT_EQ(randNext(0), 1549);
    EXPECT_EQ(randNext(0), 13674);
    EXPECT_EQ(randNext(0), 26843);

    for (int seed : {1, 523, 65535}) {
        randSeed(seed);
        EXPECT_EQ(randNext(0), 1549) << "seed " << seed;
    }
}

TEST(Random, StreamsAreIndependentAndOutOfRangeIsInert) {
    randSeed(1000000);
    int expected[5];
    for (int& v : expected) v = randNext(0);

    randSeed(1000000);
    int got[5];
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(randNext(4), 0);
        EXPECT_EQ(randNext(-1), 0);
        randNext(1);
        randNext(3);
        got[i] = randNext(0);
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], expected[i]);
}

TEST(Random, ValueDependsOnlyOnHighHalfOfState) {
    // After seeding, the first draw of stream 1 sees seed + 1234567.
    for (unsigned seed : {0u, 77u, 0x7FFF0000u, 0xFFFFFFFFu}) {
        randSeed(static_cast<int>(seed));
        unsigned state = seed + 1234567u;
        int want = static_cast<int>(((state >> 16) * 4649u + 1549u) & 0x7FFFu);
        EXPECT_EQ(randNext(1), want);
        EXPECT_GE(want, 0);
        EXPECT_LE(want, 32767);
    }
}
