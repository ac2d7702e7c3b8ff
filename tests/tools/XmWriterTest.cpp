// SPDX-License-Identifier: MIT
// The XM writer's output read back byte by byte at the offsets the format
// fixes, and loaded by the game's own module player.
#include "XmWriter.h"

#include "sound/modplayer/ModPlayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8);
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// Two patterns on three channels: one with a full cell, partial cells and a
// key off; one left empty. Instrument 1 holds a 16-bit ping-pong sample with
// values chosen so the deltas wrap; instrument 2 an 8-bit one-shot with a
// sustained envelope.
XmModule sampleModule() {
    XmModule m;
    m.name = "unit";
    m.channels = 3;
    m.speed = 5;
    m.tempo = 147;
    m.restart = 1;
    m.orders = {0, 1, 0};
    XmPattern p;
    p.rows = 4;
    p.cells.assign(12, XmCell{});
    p.cells[0] = {49, 1, 0x50, 10, 0x0F}; // every field: stored as five raw bytes
    p.cells[4] = {0, 0, 0, 11, 0x01};     // effect only
    p.cells[11] = {97, 0, 0, 0, 0};       // key off in the last cell
    m.patterns.push_back(p);
    XmPattern empty;
    empty.rows = 2;
    empty.cells.assign(6, XmCell{});
    m.patterns.push_back(empty);

    XmInstrument pad;
    pad.name = "pad";
    XmSample s;
    s.frames = {0, 32767, -32768, 100, -5};
    s.sixteenBit = true;
    s.loop = XmLoop::PingPong;
    s.loopStart = 1;
    s.loopLength = 4;
    s.volume = 40;
    s.finetune = -27;
    s.relativeNote = 29;
    pad.samples.push_back(s);
    m.instruments.push_back(pad);

    XmInstrument hat;
    hat.name = "hat";
    XmSample h;
    h.frames = {10, -128, 127, 0};
    h.sixteenBit = false;
    hat.samples.push_back(h);
    hat.volumeEnvelope = {{0, 64}, {4, 32}, {10, 0}};
    hat.volumeFlags = 3;
    hat.sustainPoint = 1;
    hat.fadeout = 300;
    m.instruments.push_back(hat);
    return m;
}

TEST(XmWriter, HeaderFieldsSitAtTheirOffsets) {
    std::vector<uint8_t> b = writeXm(sampleModule());
    EXPECT_EQ(0, std::memcmp(b.data(), "Extended Module: unit", 21));
    EXPECT_EQ(0x1A, b[37]);
    EXPECT_EQ(0x0104u, le16(b, 58));
    EXPECT_EQ(276u, le32(b, 60));
    EXPECT_EQ(3u, le16(b, 64)); // song length
    EXPECT_EQ(1u, le16(b, 66)); // restart
    EXPECT_EQ(3u, le16(b, 68)); // channels
    EXPECT_EQ(2u, le16(b, 70)); // patterns
    EXPECT_EQ(2u, le16(b, 72)); // instruments
    EXPECT_EQ(1u, le16(b, 74)); // linear frequencies
    EXPECT_EQ(5u, le16(b, 76));
    EXPECT_EQ(147u, le16(b, 78));
    EXPECT_EQ(0, b[80]);
    EXPECT_EQ(1, b[81]);
    EXPECT_EQ(0, b[83]); // unused order entries are zero
}

TEST(XmWriter, PatternsArePackedAndEmptyPatternsHaveNoData) {
    std::vector<uint8_t> b = writeXm(sampleModule());
    size_t at = 336;
    EXPECT_EQ(9u, le32(b, at));
    EXPECT_EQ(0, b[at + 4]);
    EXPECT_EQ(4u, le16(b, at + 5));
    std::vector<uint8_t> packed(b.begin() + at + 9, b.begin() + at + 9 + le16(b, at + 7));
    const std::vector<uint8_t> expected = {
        49,   1,    0x50, 10,   0x0F,                 // full cell, raw
        0x80, 0x80, 0x80,                             // empty cells are a bare flag byte
        0x98, 11,   0x01,                             // effect and parameter
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 97, // key off: note only
    };
    EXPECT_EQ(expected, packed);
    at += 9 + packed.size();
    EXPECT_EQ(2u, le16(b, at + 5));
    EXPECT_EQ(0u, le16(b, at + 7));
}

TEST(XmWriter, InstrumentAndSampleHeadersAndDeltaData) {
    std::vector<uint8_t> b = writeXm(sampleModule());
    size_t at = 336 + 9 + 19 + 9; // after both patterns
    EXPECT_EQ(263u, le32(b, at));
    EXPECT_EQ(0, std::memcmp(&b[at + 4], "pad", 3));
    EXPECT_EQ(1u, le16(b, at + 27));
    EXPECT_EQ(40u, le32(b, at + 29));
    size_t sh = at + 263;
    EXPECT_EQ(10u, le32(b, sh));    // length in bytes: five 16-bit frames
    EXPECT_EQ(2u, le32(b, sh + 4)); // loop start in bytes
    EXPECT_EQ(8u, le32(b, sh + 8)); // loop length in bytes
    EXPECT_EQ(40, b[sh + 12]);
    EXPECT_EQ(static_cast<uint8_t>(-27), b[sh + 13]);
    EXPECT_EQ(0x12, b[sh + 14]); // ping-pong, 16-bit
    EXPECT_EQ(29, b[sh + 16]);
    // Summing the stored deltas at 16 bits gives the frames back, through
    // the wrap from +32767 to -32768.
    int16_t sum = 0;
    const int16_t frames[] = {0, 32767, -32768, 100, -5};
    for (int i = 0; i < 5; ++i) {
        sum = static_cast<int16_t>(sum + static_cast<int16_t>(le16(b, sh + 40 + 2 * i)));
        EXPECT_EQ(frames[i], sum);
    }
    size_t hat = sh + 40 + 10;
    EXPECT_EQ(3, b[hat + 29 + 4 + 96 + 96]);       // volume points in use
    EXPECT_EQ(1, b[hat + 29 + 4 + 96 + 96 + 2]);   // sustain point
    EXPECT_EQ(3, b[hat + 29 + 4 + 96 + 96 + 8]);   // envelope on, sustain
    EXPECT_EQ(4u, le16(b, hat + 29 + 4 + 96 + 4)); // second point's tick
    EXPECT_EQ(300u, le16(b, hat + 29 + 4 + 96 + 96 + 14));
    size_t hatData = hat + 263 + 40;
    EXPECT_EQ(b.size(), hatData + 4);
    int8_t s8 = 0;
    const int8_t hatFrames[] = {10, -128, 127, 0};
    for (int i = 0; i < 4; ++i) {
        s8 = static_cast<int8_t>(s8 + static_cast<int8_t>(b[hatData + i]));
        EXPECT_EQ(hatFrames[i], s8);
    }
}

TEST(XmWriter, TheModulePlayerLoadsTheResult) {
    std::vector<uint8_t> b = writeXm(sampleModule());
    ModContext* ctx = MOD__Create();
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(-1, MOD__Load(ctx, b.data(), static_cast<int>(b.size())));
    EXPECT_EQ(MOD_SONG_XM, ctx->songType);
    EXPECT_EQ(3, ctx->numChannels);
    EXPECT_EQ(2, ctx->numInstruments);
    EXPECT_EQ(97, ctx->patterns[0]->cells[11].note);
    const ModSample* pad = ctx->samples[0][0];
    ASSERT_NE(nullptr, pad);
    EXPECT_EQ(MOD_MIX_PLAYABLE | MOD_MIX_LOOPED | MOD_MIX_16BIT, pad->mixFlags);
    EXPECT_EQ(8, pad->loopLength); // ping-pong unrolled to twice its length
    EXPECT_EQ(32767, static_cast<const int16_t*>(pad->data)[1]);
    const ModInstrument* hat = ctx->instruments[1];
    EXPECT_EQ(MOD_MIX_PLAYABLE, ctx->samples[1][0]->mixFlags);
    EXPECT_EQ(32, hat->volTable[4]);
    EXPECT_EQ(4, hat->volSustain);
    MOD__Free(ctx);
}

TEST(XmWriter, RefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        void (*breakIt)(XmModule&);
    };
    const Case cases[] = {
        {"loop past the end", [](XmModule& m) { m.instruments[0].samples[0].loopLength = 5; }},
        {"order names a missing pattern", [](XmModule& m) { m.orders.push_back(2); }},
        {"restart past the orders", [](XmModule& m) { m.restart = 3; }},
        {"65 channels", [](XmModule& m) { m.channels = 65; }},
        {"wrong cell count", [](XmModule& m) { m.patterns[1].cells.pop_back(); }},
    };
    for (const Case& c : cases) {
        XmModule m = sampleModule();
        c.breakIt(m);
        EXPECT_THROW(writeXm(m), XmWriteError) << c.what;
    }
}

} // namespace
