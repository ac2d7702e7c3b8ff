// SPDX-License-Identifier: MIT
#include "ModImageBuilder.h"
#include "sound/modplayer/ModPlayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Context = TestContext;

// Checks the MOD loader by building images with buildMod, loading them through MOD__LoadMOD
// directly and comparing the context's fields with what the layout implies. A result of -1 means
// success. The image is a temporary that dies after the call, so everything the tests read
// afterwards has to live in the context. Between them the tests cover field conversion, period
// rounding, the layouts chosen by signature, and the joining of split 8-channel patterns.
int loadMod(Context& c, const Bytes& image) {
    return MOD__LoadMOD(c.ctx, image.data(), int(image.size()));
}

} // namespace

TEST(ModLoader, ReadsSamplesInstrumentsAndCells) {
    ModSpec layout;
    layout.songLength = 2;
    layout.orders = {0, 1, 0, 2}; // pattern 2 is named beyond the song's length
    ModSampleSpec looped;
    // The loop covers bytes 2 to 5, so the last two of these eight frames lie past its end and are
    // dropped on load.
    looped.data = {1, 2, 3, 4, 5, 6, 7, 8};
    looped.finetune = 0xF8; // low nibble 8 = -8
    looped.volume = 40;
    looped.loopStartWords = 1;
    looped.loopLengthWords = 2;
    // A loop length of one word is how a MOD sample says it does not loop.
    ModSampleSpec oneWordLoop;
    oneWordLoop.data = {-5, 9};
    oneWordLoop.finetune = 7;
    oneWordLoop.volume = 99; // out of range for the format
    oneWordLoop.loopLengthWords = 1;
    layout.samples = {looped, oneWordLoop};
    Bytes row0;
    for (const Bytes& cell : {modCell(1, 856, 0xC, 0x20), modCell(2, 1712, 0, 0),
                              modCell(31, 10, 0xF, 0x06), modCell(0, 0, 0, 0)})
        row0.insert(row0.end(), cell.begin(), cell.end());
    // Short patterns are zero-filled by buildMod, so the cells not given here read as empty.
    layout.patterns = {row0, modCell(17, 2000, 0xE, 0x61), Bytes{}};

    Context c;
    ASSERT_EQ(loadMod(c, buildMod(layout)), -1);
    EXPECT_STREQ(c->songName, "test mod");
    EXPECT_EQ(c->numChannels, 4);
    EXPECT_EQ(c->numInstruments, 31);
    EXPECT_EQ(c->songLength, 2);
    // The image stores no pattern count; 3 is the highest entry in the order table plus one,
    // counting the entry beyond the song's length.
    EXPECT_EQ(c->numPatterns, 3);
    EXPECT_EQ(c->orders[3], 2);
    // The image has no field for speed or tempo, so these are the loader's own starting values.
    EXPECT_EQ(c->initSpeed, 6);
    EXPECT_EQ(c->initTempo, 125);
    EXPECT_EQ(c->restart, 0);
    EXPECT_EQ(c->flags, 0);
    EXPECT_EQ(c->version, 0);
    EXPECT_STREQ(c->idText, "");
    EXPECT_STREQ(c->trackerName, "");

    const ModSample* s0 = c->samples[0][0];
    // The signed nibble is scaled by 16: -8 becomes -128 here, and 7 becomes 112 for the second
    // sample.
    EXPECT_EQ(s0->finetune, -128);
    EXPECT_EQ(s0->defVolume, 40);
    EXPECT_EQ(s0->defPan, 128);
    EXPECT_EQ(s0->fileType, 1);
    EXPECT_EQ(s0->mixFlags, MOD_MIX_PLAYABLE | MOD_MIX_LOOPED);
    // Loop fields are stored in words and loaded in frames of one byte, so 1 and 2 become 2 and 4.
    EXPECT_EQ(s0->loopStart, 2);
    EXPECT_EQ(s0->loopLength, 4);
    // Fatal on mismatch, because the reads below go up to index 6, one frame past the length.
    ASSERT_EQ(s0->length, 6);
    // Plain signed bytes (no delta coding); the frame at the end repeats the
    // loop start.
    EXPECT_EQ(static_cast<const int8_t*>(s0->data)[5], 6);
    EXPECT_EQ(static_cast<const int8_t*>(s0->data)[6], 3);

    const ModSample* s1 = c->samples[1][0];
    EXPECT_EQ(s1->finetune, 112);
    EXPECT_EQ(s1->fileType, 0);
    EXPECT_EQ(s1->loopLength, 0);
    EXPECT_EQ(s1->mixFlags, MOD_MIX_PLAYABLE);
    // Two stored frames plus the 255 frames that are added after an unlooped sample.
    EXPECT_EQ(s1->length, 2 + 255);
    EXPECT_EQ(static_cast<const int8_t*>(s1->data)[0], -5);
    // A header without data still gets a sample record, only with no frames behind it.
    EXPECT_EQ(c->samples[2][0]->data, nullptr);

    // Instrument i owns the single sample in slot i, whether it has data (0 and 1) or not (30).
    for (int i : {0, 1, 30}) {
        const ModInstrument* ins = c->instruments[i];
        ASSERT_NE(ins, nullptr);
        EXPECT_EQ(ins->numSamples, 1);
        EXPECT_EQ(ins->keymap[95], i);
        EXPECT_EQ(ins->noteSample[0], c->samples[i][0]);
        EXPECT_EQ(ins->noteSample[95], c->samples[i][0]);
        EXPECT_EQ(ins->volFlags, 0);
    }

    struct Expect {
        int pattern, cell;
        ModCell cell5;
    };
    // An instrument number puts its sample's volume in volCmd as 0x10 + volume, even beside effect
    // 0xC. Instruments 17 and 31 use the builder's default volume of 64. Period 10 is too short
    // for the table and gives note 24, while period 0 means no note.
    const Expect cells[] = {
        {0, 0, {37, 1, 0x10 + 40, 0xC, 0x20}},
        {0, 1, {25, 2, 0x10 + 64, 0, 0}}, // volume capped at 64
        {0, 2, {24, 31, 0x10 + 64, 0xF, 0x06}},
        {0, 3, {0, 0, 0, 0, 0}},
        {1, 0, {25, 17, 0x10 + 64, 0xE, 0x61}}, // longer than the table's first period
    };
    for (const Expect& e : cells) {
        ASSERT_EQ(c->patterns[e.pattern]->rows, 64);
        const ModCell& got = c->patterns[e.pattern]->cells[e.cell];
        EXPECT_EQ(std::memcmp(&got, &e.cell5, 5), 0)
            << "pattern " << e.pattern << " cell " << e.cell << ": " << int(got.note) << " "
            << int(got.instrument) << " " << int(got.volCmd) << " " << int(got.effect) << " "
            << int(got.param);
    }
}

TEST(ModLoader, PeriodsBetweenTableEntriesRoundToTheNearerNote) {
    struct Case {
        int period, note;
    };
    // 856 and 808 are neighbours (notes 37, 38); half-way is 832. At the short
    // end the half-way points round down onto the next entry: 15 is note 106,
    // 14 note 107, and anything shorter falls off the table.
    const Case cases[] = {{857, 37}, {833, 37}, {832, 37}, {831, 38}, {809, 38},
                          {15, 106}, {14, 107}, {13, 24},  {4095, 25}};
    Bytes pattern;
    for (const Case& k : cases) {
        // Instrument 0 leaves only the period to convert. Cells run across four channels, so case
        // i is cell i of the loaded pattern.
        const Bytes cell = modCell(0, k.period, 0, 0);
        pattern.insert(pattern.end(), cell.begin(), cell.end());
    }
    ModSpec layout;
    layout.patterns = {pattern};
    Context c;
    ASSERT_EQ(loadMod(c, buildMod(layout)), -1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(c->patterns[0]->cells[i].note, cases[i].note) << "period " << cases[i].period;
}

TEST(ModLoader, SignaturesGiveChannelsAndSampleHeaders) {
    struct Case {
        const char* signature;
        int channels, sampleHeaders;
    };
    const Case cases[] = {
        {"M.K.", 4, 31},  {"M!K!", 4, 31},  {"M&K!", 4, 31},  {"FLT4", 4, 31},  {"N.T.", 4, 15},
        {"CD81", 8, 31},  {"OKTA", 8, 31},  {"TDZ1", 1, 31},  {"TDZ9", 9, 31},  {"1CHN", 1, 31},
        {"6CHN", 6, 31},  {"9CHN", 9, 31},  {"10CH", 10, 31}, {"23CH", 23, 31}, {"32CH", 32, 31},
        {"16CN", 16, 31}, {"32CN", 32, 31}, {"    ", 4, 15},
    };
    // The builder does not derive anything from the signature, so channels and header count must
    // be set to match what the loader will conclude from it.
    for (const Case& k : cases) {
        ModSpec layout;
        layout.signature = k.signature;
        layout.channels = k.channels;
        layout.sampleHeaders = k.sampleHeaders;
        // Pattern 1 has to appear in the order list, or the loader would have no sign that it
        // exists.
        layout.orders = {0, 1};
        layout.songLength = 2;
        ModSampleSpec s;
        s.data = {1, 2};
        s.volume = 33;
        layout.samples = {s};
        // The first cell of pattern 1 shows that the order list and the
        // patterns were found where this layout keeps them.
        layout.patterns = {Bytes{}, modCell(1, 428, 0, 0)};
        Context c;
        ASSERT_EQ(loadMod(c, buildMod(layout)), -1) << k.signature;
        EXPECT_EQ(c->numChannels, k.channels) << k.signature;
        EXPECT_EQ(c->numInstruments, k.sampleHeaders) << k.signature;
        EXPECT_EQ(c->numPatterns, 2) << k.signature;
        // Period 428 is half of 856 and so one octave above note 37. With 15 headers the signature
        // at offset 1080 falls in pattern 0, which leaves this cell untouched.
        EXPECT_EQ(c->patterns[1]->cells[0].note, 49) << k.signature;
        EXPECT_EQ(c->patterns[1]->cells[0].volCmd, 0x10 + 33) << k.signature;
        EXPECT_EQ(c->samples[0][0]->length, 2 + 255) << k.signature;
        EXPECT_EQ(c->instruments[k.sampleHeaders - 1]->noteSample[0],
                  c->samples[k.sampleHeaders - 1][0])
            << k.signature;
        // The slot just past the last header must stay empty, which shows that the loader stopped
        // at the right count.
        EXPECT_EQ(c->instruments[k.sampleHeaders], nullptr) << k.signature;
    }
}

TEST(ModLoader, Flt8PatternsAreTwoFourChannelHalves) {
    // Stored: 4-channel patterns 0..3; the order list names the pairs by
    // their first half (0, 2). Pair n is pattern n/2: channels 0-3 from the
    // first half, 4-7 from the second.
    auto half = [](int row, int channel, int period) {
        Bytes b(size_t(64 * 4 * 4), 0);
        const Bytes cell = modCell(1, period, 0, 0);
        // Four stored bytes per cell and four channels per row: row 2, channel 1 starts at byte (2
        // * 4 + 1) * 4 = 36.
        std::copy(cell.begin(), cell.end(), b.begin() + (row * 4 + channel) * 4);
        return b;
    };
    // The channel count stays at 4 although the song has 8, because buildMod cuts or pads each
    // stored pattern by it and a half is 1024 bytes.
    ModSpec layout;
    layout.signature = "FLT8";
    layout.orders = {0, 2};
    layout.songLength = 2;
    ModSampleSpec s;
    s.data = {1, 2};
    layout.samples = {s};
    // Each half has its own row, channel and period, so a note found later tells which half it
    // came from.
    layout.patterns = {half(0, 0, 428), half(1, 2, 856), half(2, 1, 214), half(3, 3, 1712)};
    Context c;
    ASSERT_EQ(loadMod(c, buildMod(layout)), -1);
    EXPECT_EQ(c->numChannels, 8);
    EXPECT_EQ(c->numPatterns, 2);
    EXPECT_EQ(c->orders[0], 0);
    // Stored entry 2 names the second pair and is renumbered to 2 / 2 = 1.
    EXPECT_EQ(c->orders[1], 1);
    auto note = [&](int pattern, int row, int channel) {
        // Joined rows are 8 cells wide, unlike the 4-cell rows built above.
        return c->patterns[pattern]->cells[row * 8 + channel].note;
    };
    EXPECT_EQ(note(0, 0, 0), 49);
    // Channel 2 of the second half lands on channel 4 + 2 = 6 of the joined pattern.
    EXPECT_EQ(note(0, 1, 6), 37);
    EXPECT_EQ(note(1, 2, 1), 61);
    EXPECT_EQ(note(1, 3, 7), 25);
    EXPECT_EQ(note(0, 0, 4), 0); // the second half does not repeat the first
}
