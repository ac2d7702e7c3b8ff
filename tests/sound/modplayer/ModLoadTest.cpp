// SPDX-License-Identifier: MIT
#include "ModImageBuilder.h"
#include "sound/modplayer/ModPlayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A 4-channel MOD without samples whose first 80 bytes are an XM header that
// declares 0 channels; those bytes fall in the MOD's song name and its first
// two sample headers, where they read as empty samples.
Bytes xmHeaderOverMod() {
    ModSpec mod;
    mod.patterns = {modCell(0, 428, 0xF, 3)};
    Bytes image = buildMod(mod);
    XmSpec xm;
    xm.channels = 0;
    const Bytes header = buildXm(xm);
    std::fill(image.begin(), image.begin() + 80, 0);
    std::copy(header.begin(), header.begin() + 72, image.begin());
    std::fill(image.begin() + 38, image.begin() + 58, 0); // tracker name: sample 0's length
    return image;
}

Bytes prefix(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

} // namespace

TEST(ModLoad, TriesXmThenModAndRewindsTheSong) {
    XmSpec xm;
    xm.speed = 4;
    struct Case {
        const char* what;
        Bytes image;
        int result, songType, channels;
    };
    const Case cases[] = {
        {"XM", buildXm(xm), -1, MOD_SONG_XM, 1},
        {"MOD", buildMod(ModSpec{}), -1, MOD_SONG_MOD, 4},
        {"XM header with 0 channels, read as MOD", xmHeaderOverMod(), -1, MOD_SONG_MOD, 4},
        {"59 bytes of XM", prefix(buildXm(xm), 59), 0, 0, 0},
        {"1083 bytes of MOD", prefix(buildMod(ModSpec{}), 1083), 0, 0, 0},
    };
    TestContext c;
    for (const Case& k : cases) {
        // A song loaded before must never survive into the result.
        const Bytes previous = buildXm(xm);
        ASSERT_EQ(MOD__Load(c.ctx, previous.data(), int(previous.size())), -1);
        c->tick = 3;

        EXPECT_EQ(MOD__Load(c.ctx, k.image.data(), int(k.image.size())), k.result) << k.what;
        EXPECT_EQ(c->songType, k.songType) << k.what;
        if (k.result) {
            EXPECT_EQ(c->numChannels, k.channels) << k.what;
            EXPECT_EQ(c->curSpeed, c->initSpeed) << k.what; // rewound
            EXPECT_EQ(c->tick, 0) << k.what;
        } else {
            EXPECT_EQ(c->patterns[0], nullptr) << k.what;
            EXPECT_EQ(c->instruments[0], nullptr) << k.what;
        }
    }
    EXPECT_EQ(MOD__Load(c.ctx, nullptr, 0), 0);
    EXPECT_EQ(MOD__Load(nullptr, nullptr, 0), 0);
}
