// SPDX-License-Identifier: MIT
#include "sound/modplayer/ModPlayer.h"

#include <gtest/gtest.h>

// Checks a context without a song: creation sets the defaults and leaves the tables empty, while
// clearing and freeing answer -1 for success and 0 for a null context.
TEST(ModContext, CreateGivesEmptyContextWithDefaults) {
    ModContext* ctx = MOD__Create();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->songType, MOD_SONG_NONE);
    EXPECT_EQ(ctx->loop, -1);
    EXPECT_EQ(ctx->autoGain, -1);
    EXPECT_EQ(ctx->rate, 44100);
    EXPECT_EQ(ctx->masterVolume, 4096);
    EXPECT_EQ(ctx->patterns[0], nullptr);
    // The far end of the sample table is null too.
    EXPECT_EQ(ctx->samples[127][15], nullptr);
    EXPECT_EQ(MOD__Clear(ctx), -1);
    EXPECT_EQ(MOD__Free(ctx), -1);
}

TEST(ModContext, NullContextIsRefused) {
    EXPECT_EQ(MOD__Clear(nullptr), 0);
    EXPECT_EQ(MOD__Free(nullptr), 0);
}
