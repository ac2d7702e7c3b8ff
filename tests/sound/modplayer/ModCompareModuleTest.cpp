// SPDX-License-Identifier: MIT
// The effects module that bench/modbench.sh holds against openmpt123 and xmp
// (compare/effects.mod, written by compare/make_effects_mod.py): it must stay
// a 4-channel M.K. module that plays its sections for the length the other
// players give it, and its mix must never reach full scale, so that the
// comparison sees playback rather than clipping and the automatic gain.
#include "sound/modplayer/ModPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

TEST(ModCompareModule, LoadsAndPlaysWithoutClipping) {
    std::ifstream file(QB_TEST_SOURCE_DIR "/sound/modplayer/compare/effects.mod", std::ios::binary);
    ASSERT_TRUE(file) << "effects.mod is missing";
    const std::vector<char> image{std::istreambuf_iterator<char>(file), {}};

    ModContext* ctx = MOD__Create();
    ASSERT_EQ(MOD__Load(ctx, image.data(), int(image.size())), -1);
    EXPECT_EQ(ctx->songType, MOD_SONG_MOD);
    EXPECT_EQ(ctx->numChannels, 4);
    EXPECT_EQ(ctx->songLength, 4);

    // Once through: up to the boundary after the tick that ran off the end.
    std::vector<uint16_t> buffer(2 * 4096);
    long frames = 0;
    int peak = 0;
    while (!(ctx->samplesToTick == 0 && ctx->ended == -1) && frames < 60L * 44100) {
        const int n = ctx->samplesToTick > 0 ? std::min(ctx->samplesToTick, 4096) : 1;
        MOD__Render(ctx, buffer.data(), n);
        for (int i = 0; i < 2 * n; ++i)
            peak = std::max(peak, std::abs(int(buffer[size_t(i)]) - 32768));
        frames += n;
    }
    MOD__Free(ctx);
    // 256 rows at 882 x 6 frames, 16 rows of pattern delay, 4 rows at speed 3.
    EXPECT_EQ(frames, (256 + 16) * 6 * 882L - 4 * 3 * 882L);
    EXPECT_LT(peak, 32767);
}
