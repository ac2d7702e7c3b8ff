// SPDX-License-Identifier: MIT
#include "ModImageBuilder.h"
#include "sound/modplayer/ModPlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

namespace {

using Context = TestContext;

int loadXm(Context& c, const Bytes& image) {
    return MOD__LoadXM(c.ctx, image.data(), int(image.size()));
}

XmSampleSpec sample8(const std::vector<int8_t>& frames) {
    XmSampleSpec s;
    s.stored = deltaEncode8(frames);
    return s;
}

XmInstrumentSpec instrumentWith(std::vector<XmSampleSpec> samples) {
    XmInstrumentSpec ins;
    ins.samples = std::move(samples);
    return ins;
}

// Loads a song whose only instrument holds this one sample; null on failure.
const ModSample* loadOneSample(Context& c, const XmSampleSpec& sample) {
    XmSpec layout;
    layout.instruments = {instrumentWith({sample})};
    return loadXm(c, buildXm(layout)) ? c->samples[0][0] : nullptr;
}

const int8_t* frames8(const ModSample* s) {
    return static_cast<const int8_t*>(s->data);
}
const int16_t* frames16(const ModSample* s) {
    return static_cast<const int16_t*>(s->data);
}

// An unlooped sample's tail: 256 frames after the last stored one, starting at
// its value and decaying by 1/64 a frame; the last is the guard frame.
template <typename Frame> void expectFadeTail(const Frame* f, int last) {
    int32_t v = int32_t(f[last]) * 4096;
    for (int i = 0; i <= 255; ++i) {
        ASSERT_EQ(f[last + 1 + i], v >> 12) << "tail frame " << i;
        v -= v >> 6;
    }
}

// One note of an instrument through load and playback: the left and right
// output, once the de-click ramp from silence has died away.
std::pair<int, int> steadyLevel(const XmEnvelopeSpec& vol, const XmEnvelopeSpec& pan) {
    XmSpec layout;
    layout.patterns = {XmPatternSpec{1, packCells({ModCell{49, 1, 0, 0, 0}})}};
    XmInstrumentSpec ins = instrumentWith({sample8(std::vector<int8_t>(100, 50))});
    ins.samples[0].loopLength = 100;
    ins.samples[0].type = 1;
    ins.vol = vol;
    ins.pan = pan;
    layout.instruments = {ins};
    Context c;
    const Bytes image = buildXm(layout);
    EXPECT_EQ(MOD__Load(c.ctx, image.data(), int(image.size())), -1);
    MOD__SetAutoGain(c.ctx, 0);
    std::vector<uint16_t> out(4000 * 2);
    MOD__Render(c.ctx, out.data(), 4000);
    return {int(out[out.size() - 2]) - 32768, int(out.back()) - 32768};
}

TEST(XmLoader, OnePointEnvelopesHoldTheirLevel) {
    XmEnvelopeSpec off, flatVol, oneVol, flatPan, onePan;
    flatVol.points = {{0, 64}, {10, 64}};
    oneVol.points = {{0, 64}};
    flatPan.points = {{0, 32}, {10, 32}};
    onePan.points = {{0, 32}};
    for (XmEnvelopeSpec* e : {&flatVol, &oneVol, &flatPan, &onePan}) e->flags = MOD_ENV_ON;

    const std::pair<int, int> plain = steadyLevel(off, off);
    EXPECT_GT(plain.first, 5000); // a loud, centred note
    EXPECT_EQ(plain.first, plain.second);
    EXPECT_EQ(steadyLevel(flatVol, off), plain);
    EXPECT_EQ(steadyLevel(oneVol, off), plain);
    EXPECT_EQ(steadyLevel(off, flatPan), plain);
    EXPECT_EQ(steadyLevel(off, onePan), plain);
}

// A few bytes can declare 256 patterns of 65535 rows on 64 channels. Patterns
// without data hold no cells; those with data count against the cap, and a
// song past it is refused as too large before anything is reserved.
TEST(XmLoader, PatternCellsAreBounded) {
    XmSpec layout;
    layout.channels = 64;
    layout.patterns.assign(256, XmPatternSpec{65535, {}});
    Context c;
    Bytes image = buildXm(layout);
    ASSERT_EQ(MOD__Load(c.ctx, image.data(), int(image.size())), -1);
    EXPECT_EQ(c->loadError, MOD_LOAD_OK);
    EXPECT_EQ(c->patterns[255]->cells, nullptr);
    std::vector<uint16_t> out(1000 * 2);
    EXPECT_EQ(MOD__Render(c.ctx, out.data(), 1000), -1);

    layout.patterns.assign(256, XmPatternSpec{65535, {0x80}});
    image = buildXm(layout);
    EXPECT_EQ(MOD__Load(c.ctx, image.data(), int(image.size())), 0);
    EXPECT_EQ(c->loadError, MOD_LOAD_TOO_LARGE);
    EXPECT_EQ(c->songType, MOD_SONG_NONE);

    // The largest song the trackers make still fits.
    layout.patterns.assign(256, XmPatternSpec{256, {0x80}});
    image = buildXm(layout);
    EXPECT_EQ(MOD__Load(c.ctx, image.data(), int(image.size())), -1);
    EXPECT_EQ(c->loadError, MOD_LOAD_OK);

    const uint8_t text[] = "no module";
    EXPECT_EQ(MOD__Load(c.ctx, text, int(sizeof text)), 0);
    EXPECT_EQ(c->loadError, MOD_LOAD_NOT_MODULE);
}

} // namespace

TEST(XmLoader, ReadsHeaderPatternsAndInstruments) {
    XmSpec layout;
    layout.channels = 2;
    layout.restart = 1;
    layout.speed = 3;
    layout.tempo = 150;
    layout.orders = {1, 0, 1};
    const ModCell full{49, 1, 0x40, 0x0C, 0x20}, partial{0, 2, 0, 0x0F, 0x03};
    layout.patterns = {XmPatternSpec{2, packCells({full, partial, {}, {97, 0, 0, 0, 0}})},
                       XmPatternSpec{1, {}}};
    XmInstrumentSpec first = instrumentWith({sample8({1, 2, 3}), sample8({4})});
    first.keymap[0] = 1;
    first.keymap[1] = 7;  // no such sample: silent
    first.keymap[2] = 16; // beyond the map's range: silent
    first.fadeout = 0x400;
    first.avDepth = 5;
    layout.instruments = {first, XmInstrumentSpec{}};

    Context c;
    ASSERT_EQ(loadXm(c, buildXm(layout)), -1);
    EXPECT_STREQ(c->songName, "test song");
    EXPECT_STREQ(c->trackerName, "builder");
    EXPECT_EQ(std::memcmp(c->idText, "Extended Module: ", 17), 0);
    EXPECT_EQ(c->eofMark, 0x1A);
    EXPECT_EQ(c->version, 0x0104);
    EXPECT_EQ(c->headerSize, 276);
    EXPECT_EQ(c->songLength, 3);
    EXPECT_EQ(c->restart, 1);
    EXPECT_EQ(c->numChannels, 2);
    EXPECT_EQ(c->numPatterns, 2);
    EXPECT_EQ(c->numInstruments, 2);
    EXPECT_EQ(c->flags, 1);
    EXPECT_EQ(c->initSpeed, 3);
    EXPECT_EQ(c->initTempo, 150);
    EXPECT_EQ(c->orders[0], 1);
    EXPECT_EQ(c->orders[2], 1);

    const ModPattern* p0 = c->patterns[0];
    ASSERT_NE(p0, nullptr);
    ASSERT_EQ(p0->rows, 2);
    EXPECT_EQ(p0->packedSize, 5 + 4 + 1 + 2);
    EXPECT_EQ(std::memcmp(&p0->cells[0], &full, 5), 0);
    EXPECT_EQ(std::memcmp(&p0->cells[1], &partial, 5), 0);
    EXPECT_EQ(p0->cells[2].note, 0);
    EXPECT_EQ(p0->cells[3].note, 97);
    ASSERT_NE(c->patterns[1], nullptr);
    // Empty packed data: an empty pattern, which holds no cells.
    EXPECT_EQ(c->patterns[1]->cells, nullptr);
    EXPECT_EQ(c->patterns[1]->rows, 1);
    EXPECT_EQ(c->patterns[2], nullptr);

    const ModInstrument* ins = c->instruments[0];
    ASSERT_NE(ins, nullptr);
    EXPECT_STREQ(ins->instName, "ins");
    EXPECT_EQ(ins->numSamples, 2);
    EXPECT_EQ(ins->sampleHeaderSize, 40);
    EXPECT_EQ(ins->fadeout, 0x400);
    EXPECT_EQ(ins->avDepth, 5);
    EXPECT_EQ(ins->noteSample[0], c->samples[0][1]);
    EXPECT_EQ(ins->noteSample[1], nullptr);
    EXPECT_EQ(ins->noteSample[2], nullptr);
    EXPECT_EQ(ins->noteSample[3], c->samples[0][0]);
    EXPECT_EQ(c->samples[0][0]->defVolume, 64);
    EXPECT_EQ(c->samples[0][0]->defPan, 128);
    EXPECT_STREQ(c->samples[0][0]->smpName, "smp");

    // An instrument without samples has no records and plays nothing.
    ASSERT_NE(c->instruments[1], nullptr);
    EXPECT_EQ(c->instruments[1]->numSamples, 0);
    EXPECT_EQ(c->instruments[1]->noteSample[0], nullptr);
    EXPECT_EQ(c->samples[1][0], nullptr);
}

TEST(XmLoader, ZeroSpeedAndTempoAreRaisedToOne) {
    XmSpec layout;
    layout.speed = 0;
    layout.tempo = 0;
    Context c;
    ASSERT_EQ(loadXm(c, buildXm(layout)), -1);
    EXPECT_EQ(c->initSpeed, 1);
    EXPECT_EQ(c->initTempo, 1);
}

// Damaged packed data is clipped to the pattern: nothing is written past its
// cells or read past its packed bytes.
TEST(XmLoader, PatternUnpackingStaysInsidePatternAndPackedData) {
    XmSpec layout;
    layout.channels = 1;
    // Three full cells for a one-cell pattern, then the next pattern's header
    // must still be found right after the packed bytes.
    Bytes tooMany = packCells({{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}});
    // A group whose mask promises four fields but the packed data ends after
    // one of them.
    Bytes cutShort = {0x80 | 0x1E, 0x05};
    layout.patterns = {XmPatternSpec{1, tooMany}, XmPatternSpec{2, cutShort}};
    layout.orders = {0, 1};

    Context c;
    ASSERT_EQ(loadXm(c, buildXm(layout)), -1);
    EXPECT_EQ(c->patterns[0]->cells[0].note, 1);
    const ModCell* cells = c->patterns[1]->cells;
    EXPECT_EQ(cells[0].instrument, 5);
    EXPECT_EQ(cells[0].volCmd, 0);
    EXPECT_EQ(cells[0].effect, 0);
    EXPECT_EQ(cells[1].instrument, 0);
}

TEST(XmLoader, EightBitSampleIsDeltaDecodedAndGetsFadeTail) {
    Context c;
    const ModSample* s = loadOneSample(c, sample8({10, -20, 100}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mixFlags, MOD_MIX_PLAYABLE);
    ASSERT_EQ(s->length, 3 + 255);
    const int8_t* f = frames8(s);
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[1], -20);
    EXPECT_EQ(f[2], 100);
    EXPECT_EQ(f[3], 100);
    EXPECT_EQ(f[4], 98);
    expectFadeTail(f, 2);
}

TEST(XmLoader, SixteenBitSampleIsDeltaDecodedInFramesAndGetsFadeTail) {
    XmSampleSpec s;
    s.stored = deltaEncode16({-32768, 32767}); // the second delta wraps
    s.type = 16;
    Context c;
    const ModSample* smp = loadOneSample(c, s);
    ASSERT_NE(smp, nullptr);
    EXPECT_EQ(smp->mixFlags, MOD_MIX_PLAYABLE | MOD_MIX_16BIT);
    ASSERT_EQ(smp->length, 2 + 255);
    EXPECT_EQ(frames16(smp)[0], -32768);
    EXPECT_EQ(frames16(smp)[1], 32767);
    expectFadeTail(frames16(smp), 1);
}

TEST(XmLoader, LoopsAreCutToTheLoopEndWithAGuardFrame) {
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<int8_t> expected; // frames 0..length, guard included
        int loopLength;
    };
    // Stored frames 0..5 = 1..6, loop from frame 1 over 3 frames (2, 3, 4).
    const Case cases[] = {
        {"forward", 1, {1, 2, 3, 4, 2}, 3},
        {"ping-pong", 2, {1, 2, 3, 4, 4, 3, 2, 2}, 6},
        {"both loop bits act as ping-pong", 3, {1, 2, 3, 4, 4, 3, 2, 2}, 6},
    };
    for (const Case& k : cases) {
        XmSampleSpec s = sample8({1, 2, 3, 4, 5, 6});
        s.type = k.type;
        s.loopStart = 1;
        s.loopLength = 3;
        Context c;
        const ModSample* smp = loadOneSample(c, s);
        ASSERT_NE(smp, nullptr) << k.what;
        EXPECT_EQ(smp->mixFlags, MOD_MIX_PLAYABLE | MOD_MIX_LOOPED) << k.what;
        EXPECT_EQ(smp->loopStart, 1) << k.what;
        EXPECT_EQ(smp->loopLength, k.loopLength) << k.what;
        ASSERT_EQ(smp->length + 1, int(k.expected.size())) << k.what;
        for (size_t i = 0; i < k.expected.size(); ++i)
            EXPECT_EQ(frames8(smp)[i], k.expected[i]) << k.what << " frame " << i;
    }
}

TEST(XmLoader, SixteenBitPingPongMirrorsWholeFrames) {
    XmSampleSpec s;
    s.stored = deltaEncode16({1000, -2000, 30000, -32768});
    s.type = 16 | 2;
    s.loopStart = 2; // bytes: frames 1..2
    s.loopLength = 4;
    Context c;
    const ModSample* smp = loadOneSample(c, s);
    ASSERT_NE(smp, nullptr);
    EXPECT_EQ(smp->mixFlags, MOD_MIX_PLAYABLE | MOD_MIX_LOOPED | MOD_MIX_16BIT);
    EXPECT_EQ(smp->loopStart, 1);
    EXPECT_EQ(smp->loopLength, 4);
    ASSERT_EQ(smp->length, 5);
    const int16_t expected[] = {1000, -2000, 30000, 30000, -2000, -2000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(frames16(smp)[i], expected[i]) << "frame " << i;
}

TEST(XmLoader, LoopsWithNothingToRepeatPlayOnce) {
    struct Case {
        const char* what;
        XmSampleSpec sample;
        int mixFlags;
        int length; // frames after preparation
    };
    XmSampleSpec zeroLoop = sample8({5, 6});
    zeroLoop.type = 1;
    zeroLoop.loopStart = 1;
    XmSampleSpec empty;
    empty.type = 1;
    empty.loopLength = 4;
    XmSampleSpec oneByte16;
    oneByte16.stored = {7, 0, 9};
    oneByte16.type = 16 | 1;
    oneByte16.loopStart = 2;
    oneByte16.loopLength = 1;
    const Case cases[] = {
        {"loop length 0", zeroLoop, MOD_MIX_PLAYABLE, 2 + 255},
        {"no data", empty, 0, 0},
        {"16-bit loop shorter than a frame", oneByte16, MOD_MIX_PLAYABLE | MOD_MIX_16BIT, 1 + 255},
    };
    for (const Case& k : cases) {
        Context c;
        const ModSample* s = loadOneSample(c, k.sample);
        ASSERT_NE(s, nullptr) << k.what;
        EXPECT_EQ(s->mixFlags, k.mixFlags) << k.what;
        EXPECT_EQ(s->length, k.length) << k.what;
        EXPECT_EQ(s->data != nullptr, k.length != 0) << k.what;
        EXPECT_EQ(s->loopLength, 0) << k.what;
    }
}

TEST(XmLoader, EnvelopeTablesFollowTheirPoints) {
    XmInstrumentSpec shaped = instrumentWith({sample8({1})});
    // Rising, then a point whose x falls back, then rising again.
    shaped.vol.points = {{2, 0}, {6, 64}, {4, 10}, {8, 32}};
    shaped.vol.sustain = 1;
    shaped.vol.loopStart = 2;
    shaped.vol.loopEnd = 3;
    shaped.vol.flags = MOD_ENV_ON | MOD_ENV_SUSTAIN | MOD_ENV_LOOP;
    // Out-of-range points are clamped; a loop of one point is no loop.
    shaped.pan.points = {{10, 300}, {400, 40}};
    shaped.pan.loopStart = 1;
    shaped.pan.loopEnd = 1;
    shaped.pan.flags = MOD_ENV_ON | MOD_ENV_LOOP;
    // One point holds its level everywhere; an envelope that is off stays as
    // read.
    XmInstrumentSpec flat = instrumentWith({sample8({1})});
    flat.vol.points = {{0, 64}};
    flat.vol.flags = MOD_ENV_ON;
    flat.pan.points = {{0, 32}, {500, 300}};
    flat.pan.sustain = 1;
    XmSpec layout;
    layout.instruments = {shaped, flat};
    Context c;
    ASSERT_EQ(loadXm(c, buildXm(layout)), -1);

    const ModInstrument* i = c->instruments[0];
    // x 4..5 are first written by the rise to (6, 64), then by the segment
    // from (4, 10); nothing covers x 0..1.
    const int vol[] = {0, 0, 0, 16, 10, 15, 21, 26, 32, 32};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(i->volTable[x], vol[x]) << "x " << x;
    EXPECT_EQ(i->volTable[324], 32);
    EXPECT_EQ(i->volSustain, 6);
    EXPECT_EQ(i->volLoopStart, 4);
    EXPECT_EQ(i->volLoopEnd, 8);
    EXPECT_EQ(i->volFlags, MOD_ENV_ON | MOD_ENV_SUSTAIN | MOD_ENV_LOOP);

    EXPECT_EQ(i->panPoints[0].y, 255);
    EXPECT_EQ(i->panPoints[1].x, 324);
    EXPECT_EQ(i->panTable[9], 0);
    EXPECT_EQ(i->panTable[10], 255);
    EXPECT_EQ(i->panTable[324], 40);
    EXPECT_EQ(i->panLoopStart, 324);
    EXPECT_EQ(i->panFlags, MOD_ENV_ON);

    const ModInstrument* f = c->instruments[1];
    for (int x : {0, 100, 324}) EXPECT_EQ(f->volTable[x], 64);
    for (int x : {0, 100, 324}) EXPECT_EQ(f->panTable[x], 0);
    EXPECT_EQ(f->panSustain, 1);
    EXPECT_EQ(f->panPoints[1].x, 500);
}
