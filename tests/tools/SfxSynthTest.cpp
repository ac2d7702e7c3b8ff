// SPDX-License-Identifier: MIT
// The effect synthesiser's parameter reader, its level scaling and the WAV
// header it writes.
#include "VoiceParser.h"
#include "WavWriter.h"

#include "ParamErrorCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The header test reads little-endian fields back by offset, and at() in the readers makes a short
// buffer throw instead of being read past its end. The synthesiser tests take a text through
// parseSfxText, renderVoice and toPcm16 in that order, or expect the parse to throw.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8);
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

TEST(WavWriter, WritesA16BitMonoPcmHeader) {
    std::vector<uint8_t> b = makeWav16Mono({1, -2, 0x1234}, 22050);
    ASSERT_EQ(50u, b.size());
    EXPECT_EQ(0, std::memcmp(&b[0], "RIFF", 4));
    // The RIFF size leaves out the tag and the size field itself: 50 - 8 = 42.
    EXPECT_EQ(42u, le32(b, 4));
    EXPECT_EQ(0, std::memcmp(&b[8], "WAVEfmt ", 8));
    EXPECT_EQ(16u, le32(b, 16));
    EXPECT_EQ(1u, le16(b, 20)); // PCM
    EXPECT_EQ(1u, le16(b, 22)); // mono
    EXPECT_EQ(22050u, le32(b, 24));
    EXPECT_EQ(44100u, le32(b, 28)); // bytes per second
    EXPECT_EQ(2u, le16(b, 32));
    EXPECT_EQ(16u, le16(b, 34));
    EXPECT_EQ(0, std::memcmp(&b[36], "data", 4));
    EXPECT_EQ(6u, le32(b, 40));
    // Samples start at byte 44, two bytes each, so -2 sits at 46 as 0xFFFE.
    EXPECT_EQ(0xFFFEu, le16(b, 46));
    EXPECT_EQ(0x1234u, le16(b, 48));
}

TEST(SfxSynth, RendersToTheRequestedPeakAndEndsSilent) {
    SynthVoice v = parseSfxText(R"(
length 0.1
rate   8000
peak   0.75
layer
  wave  square
  freq  0:400 0.1:200
  amp   0:1 0.1:0.5
layer
  wave  noise
  gain  0.3
)");
    EXPECT_EQ(2u, v.layers.size());
    EXPECT_DOUBLE_EQ(400, v.layers[0].freq.at(0));
    // With true, the curve moves by ratio: halfway from 400 to 200 gives about 282.8, where a
    // straight line would give 300.
    EXPECT_NEAR(std::sqrt(400.0 * 200.0), v.layers[0].freq.at(0.05, true), 1e-9);
    EXPECT_DOUBLE_EQ(0.75, v.layers[0].amp.at(0.05));
    std::vector<int16_t> pcm = toPcm16(renderVoice(v), v.peak, v.rate);
    // 0.1 s at 8000 frames a second.
    ASSERT_EQ(800u, pcm.size());
    int loudest = 0;
    for (int16_t f : pcm) loudest = std::max(loudest, std::abs(static_cast<int>(f)));
    // 0.75 * 32767 = 24575.25, which rounds to 24575.
    EXPECT_EQ(std::lround(0.75 * 32767), loudest);
    EXPECT_EQ(0, pcm.back());
}

TEST(SfxSynth, ParameterErrorsNameTheLine) {
    const ParamErrorCase cases[] = {
        {"length 1\nwave sine\n", 2, "before the first 'layer'"},
        {"layer\n  wave organ\n", 2, "unknown wave 'organ'"},
        {"layer\n  freq 0:100 0.5:200 0.2:50\n", 2, "must not go back"},
        {"layer\n  freq 0:0\n", 2, "above 0"},
        {"peak 1.5\n", 1, "must lie in"},
        {"layer\n  wave sine\n", 1, "has no 'freq'"},
        {"layer\nloudness 3\n", 2, "unknown key 'loudness'"},
        {"length\n", 1, "takes 1 value"},
    };
    expectParamErrors(cases, [](const std::string& text) { parseSfxText(text); });
}

} // namespace
