// SPDX-License-Identifier: MIT
#include "TestSong.h"

#include "sound/modplayer/ModMixKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kFull = 0x40000; // full channel volume

// Channel states are set by hand here: the mixer only reads them.
void play(TestSong& song, int c, int instrument, uint32_t step, int left, int right,
          uint64_t position = 0) {
    ModChannel& ch = song.channel(c);
    ch.curInstrument = song.ctx()->instruments[instrument - 1];
    ch.curSample = &song.sample(instrument);
    ch.step = step;
    ch.leftVolume = left;
    ch.rightVolume = right;
    ch.position = position;
}

std::vector<int> mix(TestSong& song, int frames) {
    std::vector<uint16_t> raw(size_t(frames) * 2);
    EXPECT_EQ(MOD__Mix(song.ctx(), raw.data(), frames), -1);
    std::vector<int> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) out[i] = int(raw[i]) - 32768;
    return out;
}

TEST(ModMixer, RefusesNothingToMixInto) {
    TestSong song(MOD_SONG_XM, 1, 1);
    EXPECT_EQ(MOD__Mix(nullptr, nullptr, 1), 0);
    EXPECT_EQ(MOD__Mix(song.ctx(), nullptr, 1), 0);
    ModContext* empty = MOD__Create();
    uint16_t frame[2] = {7, 7};
    EXPECT_EQ(MOD__Mix(empty, frame, 1), 0);
    EXPECT_EQ(frame[0], 7);
    MOD__Free(empty);
}

TEST(ModMixer, FullScaleSampleHardRightAndCentred) {
    struct Case {
        int pan; // notePan
        int left, right;
    };
    // Master volume 255 is 4080/4096 of full scale.
    const Case cases[] = {{0xFF000, 0, 32767 * 4080 >> 12},
                          {0x80000, 32767 * 2040 >> 12, 32767 * 2040 >> 12}};
    for (const Case& c : cases) {
        TestSong song(MOD_SONG_XM, 1, 1);
        song.addInstrument(1, std::vector<int>(100, 32767), true, 0, 100);
        song.put(0, 0, 0, 49, 1, 0, 8, c.pan >> 12);
        MOD__SetVolume(song.ctx(), 255);
        MOD__SetAutoGain(song.ctx(), 0);
        std::vector<int> out = song.render(4000);
        // The de-click ramp from silence has died away by the end.
        EXPECT_EQ(out[out.size() - 2], c.left) << c.pan;
        EXPECT_EQ(out[out.size() - 1], c.right) << c.pan;
    }
}

TEST(ModMixer, SurroundInvertsTheLeftSide) {
    TestSong song(MOD_SONG_XM, 1, 1);
    song.addInstrument(1, {1000, 3000, -2000, 500}, true, 0, 4);
    MOD__SetAutoGain(song.ctx(), 0);
    play(song, 0, 1, 1500, -kFull / 2, kFull / 2);
    ModChannel& ch = song.channel(0);
    ch.mixSample = ch.curSample; // as if it had been playing: no de-click
    ch.mixVolL = -2048;
    ch.mixVolR = 2048;
    std::vector<int> out = mix(song, 64);
    for (size_t k = 0; k < 64; ++k) {
        // Equal magnitude; the shift rounds the negative side down by at most 1.
        EXPECT_LE(std::abs(out[2 * k] + out[2 * k + 1]), 1) << k;
    }
    EXPECT_EQ(out[1], 1000 / 2);
}

TEST(ModMixer, ChangedChannelIsDeclicked) {
    TestSong song(MOD_SONG_XM, 1, 1);
    song.addInstrument(1, std::vector<int>(16, 8000), true, 0, 16);
    song.addInstrument(2, std::vector<int>(16, 0), true, 0, 16);
    MOD__SetAutoGain(song.ctx(), 0);
    play(song, 0, 1, 4096, kFull, kFull);
    mix(song, 1000);
    ASSERT_EQ(song.channel(0).mixLastL, 8000);
    ASSERT_EQ(song.ctx()->declickL, 0);
    // A new silent note: the output starts where it was and decays by 1/64 a frame.
    play(song, 0, 2, 4096, kFull, kFull);
    std::vector<int> out = mix(song, 600);
    int offset = 8000;
    for (size_t k = 0; k < 600; ++k) {
        ASSERT_EQ(out[2 * k], offset) << k;
        ASSERT_EQ(out[2 * k + 1], offset) << k;
        offset -= offset >> 6;
    }
    EXPECT_LT(offset, 64); // what is left of a positive offset stays put
}

TEST(ModMixer, AutomaticGainFallsWhileClippingAndRecovers) {
    TestSong song(MOD_SONG_XM, 8, 1);
    song.addInstrument(1, std::vector<int>(64, 30000), true, 0, 64);
    for (int c = 0; c < 8; ++c) {
        play(song, c, 1, 4096, kFull, kFull);
        song.channel(c).mixSample = song.channel(c).curSample;
        song.channel(c).mixVolL = song.channel(c).mixVolR = 4096;
    }
    // 1000 frames are four runs: 256, 256, 256, 232; each clipped run lowers the gain.
    mix(song, 1000);
    int gain = 4096;
    for (int run = 0; run < 4; ++run) gain -= gain >> 8;
    EXPECT_EQ(song.ctx()->gain, gain);
    // Eight channels at 30000 stop clipping at a gain of 559; a steady signal
    // then keeps the gain hovering there, one step above or below.
    mix(song, 256 * 800);
    for (int run = 0; run < 10; ++run) {
        mix(song, 256);
        EXPECT_GE(song.ctx()->gain, 559 - 3);
        EXPECT_LE(song.ctx()->gain, 559 + 3);
    }
    // Silence: the gain creeps back to unity and stays there.
    for (int c = 0; c < 8; ++c) song.channel(c).curSample = nullptr;
    int before = song.ctx()->gain;
    mix(song, 256);
    EXPECT_EQ(song.ctx()->gain, before + (before >> 8) + 1);
    mix(song, 256 * 2000);
    EXPECT_EQ(song.ctx()->gain, 4096);

    MOD__SetAutoGain(song.ctx(), 0);
    for (int c = 0; c < 8; ++c) song.channel(c).curSample = &song.sample(1);
    mix(song, 2560);
    EXPECT_EQ(song.ctx()->gain, 4096);
    EXPECT_EQ(mix(song, 1)[0], 32767); // clipping is only clamped
}

// Reference: the loop wrap by repeated subtraction, one frame at a time.
std::vector<int> referenceLoop(const std::vector<int>& frames, int loopStart, uint64_t p,
                               uint64_t step, int count) {
    const uint64_t end = uint64_t(frames.size()) << 12;
    const uint64_t loop = uint64_t(frames.size() - size_t(loopStart)) << 12;
    std::vector<int> out;
    for (int k = 0; k < count; ++k) {
        while (p >= end) p -= loop;
        size_t i = size_t(p >> 12);
        int a = frames[i], b = i + 1 < frames.size() ? frames[i + 1] : frames[size_t(loopStart)];
        out.push_back(a + ((b - a) * int(p & 0xFFF) >> 12));
        p += step;
    }
    return out;
}

TEST(ModMixer, LoopWrapsWithLargeStepsAndPositions) {
    std::vector<int> frames;
    for (int i = 0; i < 40; ++i) frames.push_back((i * 977) % 20000 - 10000);
    struct Case {
        uint32_t step, position;
    };
    const Case cases[] = {{4096 + 123, 0},
                          {37 * 4096 + 999, 0},
                          {1000 * 4096 + 7, 5000},
                          {0xFFFFFFFFu, 30 * 4096},
                          {4096, 3000000u * 4096u}};
    for (const Case& c : cases) {
        TestSong song(MOD_SONG_XM, 1, 1);
        song.addInstrument(1, frames, true, 10, 30);
        MOD__SetAutoGain(song.ctx(), 0);
        play(song, 0, 1, c.step, 0, kFull, c.position);
        song.channel(0).mixSample = song.channel(0).curSample;
        song.channel(0).mixPosition = c.position;
        song.channel(0).mixVolR = 4096;
        std::vector<int> out = mix(song, 700);
        std::vector<int> expected = referenceLoop(frames, 10, c.position, c.step, 700);
        std::vector<int> right;
        for (size_t k = 0; k < 700; ++k) right.push_back(out[2 * k + 1]);
        EXPECT_EQ(right, expected) << c.step << " " << c.position;
        EXPECT_LT(song.channel(0).position, uint64_t(40) * 4096 + c.step);
    }
}

TEST(ModMixer, UnloopedSampleEndsAndStaysSilent) {
    TestSong song(MOD_SONG_XM, 1, 1);
    song.addInstrument(1, std::vector<int>(10, 100), false);
    MOD__SetAutoGain(song.ctx(), 0);
    play(song, 0, 1, 40 * 4096, 0, kFull);
    song.channel(0).mixSample = song.channel(0).curSample;
    song.channel(0).mixVolR = 4096;
    mix(song, 256);
    const uint32_t end = uint32_t(song.sample(1).length) * 4096;
    EXPECT_GE(song.channel(0).position, end);
    std::vector<int> out = mix(song, 256);
    for (int v : out) ASSERT_EQ(v, 0);
    // A far position past the end stays past it rather than wrapping around.
    play(song, 0, 1, 0xFFFFFFFFu, 0, kFull, 0xFFFFF000u);
    mix(song, 8);
    EXPECT_GE(song.channel(0).position, end);
}

TEST(ModMixer, QuietChannelsStillMove) {
    TestSong song(MOD_SONG_XM, 1, 1);
    song.addInstrument(1, std::vector<int>(100, 5000), true, 0, 100);
    play(song, 0, 1, 3 * 4096, 32 << 6, 32 << 6); // gains of exactly 32: not mixed
    song.channel(0).mixSample = song.channel(0).curSample;
    song.channel(0).mixVolL = song.channel(0).mixVolR = 32;
    std::vector<int> out = mix(song, 50);
    for (int v : out) ASSERT_EQ(v, 0);
    EXPECT_EQ(song.channel(0).position, uint32_t(150 - 100) * 4096);
    EXPECT_EQ(song.channel(0).mixLastL, 0);
}

// The eight-frames-at-a-time kernels must give exactly what the plain ones
// give: 8- and 16-bit samples, loops, sample ends, sliding and wobbling
// pitches, one side or both.
TEST(ModMixer, VectorKernelsMatchThePlainOnes) {
    auto render = [](bool vector) {
        modplayer::useVectorKernels(vector);
        TestSong song(MOD_SONG_XM, 6, 8);
        std::vector<int> ramp, noise;
        for (int i = 0; i < 300; ++i) {
            ramp.push_back((i * 211) % 256 - 128);
            noise.push_back((i * 7919) % 60000 - 30000);
        }
        song.addInstrument(1, ramp, false, 40, 200);
        song.addInstrument(2, noise, true);
        song.addInstrument(3, std::vector<int>(3, 90), false); // shorter than a block
        song.addInstrument(4, noise, true, 290, 10);
        // Two octaves up, the highest notes step more than four frames.
        song.sample(1).relNote = 24;
        song.sample(2).relNote = 12;
        const int notes[6] = {1, 30, 49, 70, 84, 96};
        for (int c = 0; c < 6; ++c) {
            song.put(0, 0, c, notes[c], 1 + c % 4, 0, 8, c * 50);
            song.put(0, 2, c, notes[5 - c], 1 + (c + 1) % 4, 0, 4, 0x8F);
            song.put(0, 4, c, 0, 0, 0, c % 2 ? 1 : 2, 0x40);
            song.put(0, 6, c, notes[c], 1 + (c + 2) % 4, 0, 0, 0x47);
        }
        std::vector<int> out = song.render(44100);
        modplayer::useVectorKernels(true);
        return out;
    };
    EXPECT_EQ(render(true), render(false));
}

// Positions are not limited to 2^20 frames: a long sample plays past that
// point to its end and loops there, in both forms of the kernels.
TEST(ModMixer, LongSamplesPlayToTheirEndAndLoop) {
    constexpr int kLong = 1 << 20;
    constexpr int kFrames = kLong + 60000, kLoopStart = kLong + 20000;
    // Silent before frame 2^20, a constant level from there to the end.
    std::vector<int> frames(kFrames, 0);
    std::fill(frames.begin() + kLong, frames.end(), 100);
    for (bool vector : {true, false}) {
        modplayer::useVectorKernels(vector);
        TestSong song(MOD_SONG_XM, 1, 1);
        song.addInstrument(1, frames, false, kLoopStart, kFrames - kLoopStart);
        MOD__SetAutoGain(song.ctx(), 0);
        const uint64_t start = uint64_t(kLong - 1000) * 4096;
        play(song, 0, 1, 4 * 4096 + 77, 0, kFull, start);
        song.channel(0).mixSample = song.channel(0).curSample;
        song.channel(0).mixPosition = start;
        song.channel(0).mixVolR = 4096;
        // 250 frames reach frame 2^20; 30000 more pass the loop's end twice.
        std::vector<int> out = mix(song, 30250);
        modplayer::useVectorKernels(true);
        EXPECT_EQ(out[2 * 200 + 1], 0) << vector;
        for (size_t k = 260; k < 30250; ++k) ASSERT_EQ(out[2 * k + 1], 100 * 256) << k;
        const uint64_t frame = song.channel(0).position >> 12;
        EXPECT_GE(frame, uint64_t(kLoopStart));
        EXPECT_LT(frame, uint64_t(kFrames) + 5);
    }
}

} // namespace
