// SPDX-License-Identifier: MIT
// The text score compiler: what a small score turns into, and the line
// numbers its error messages point at.
#include "InstrumentBuilder.h"
#include "ParamText.h"
#include "ScoreParser.h"

#include "ParamErrorCases.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char* kInstrument = R"(instrument 1 beep
  sample   forward
  bits     8
  root     C-4
  rate     8363
  cycles   1
  partials 1 0.5
  envelope 0:0 4:64 20:32
  sustain  2
end
)";

std::string score(const std::string& body) {
    return "channels 2\nspeed 4\ntempo 150\nrestart 1\n" + std::string(kInstrument) + body;
}

TEST(ScoreParser, CompilesCellsPatternsAndOrders) {
    XmModule m = parseScore(score(R"(
pattern b 4
pattern a 8          # rows left out stay empty
00 | C#4 01 v40 A0F | === .. d05 ... |
03 | ... .. g03 B01 | B-7 01 ... 4A3
order a b a
)"));
    EXPECT_EQ(2, m.channels);
    EXPECT_EQ(4, m.speed);
    EXPECT_EQ(150, m.tempo);
    EXPECT_EQ(1, m.restart);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 1}), m.orders);
    ASSERT_EQ(2u, m.patterns.size());
    const XmPattern& a = m.patterns[1];
    EXPECT_EQ(8, a.rows);
    EXPECT_EQ((XmCell{50, 1, 0x10 + 40, 10, 0x0F}), a.cells[0]); // volume is decimal
    EXPECT_EQ((XmCell{97, 0, 0x65, 0, 0}), a.cells[1]);
    EXPECT_EQ((XmCell{}), a.cells[2]);
    EXPECT_EQ((XmCell{0, 0, 0xF3, 11, 0x01}), a.cells[6]);
    EXPECT_EQ((XmCell{96, 1, 0, 4, 0xA3}), a.cells[7]);
    const XmInstrument& beep = m.instruments.at(0);
    EXPECT_EQ(3, beep.volumeFlags);
    EXPECT_EQ(2, beep.sustainPoint);
    ASSERT_EQ(1u, beep.samples.size());
    EXPECT_FALSE(beep.samples[0].sixteenBit);
    EXPECT_EQ(XmLoop::Forward, beep.samples[0].loop);
}

TEST(ScoreParser, ErrorsNameTheLine) {
    // The instrument block takes lines 5-14 of every score below.
    const ParamErrorCase cases[] = {
        {"tempi 3\n", 15, "unknown key 'tempi'"},
        {"pattern p 4\n00 | C-4 01 v40 ... |\n", 16, "the row has 1 cells"},
        {"pattern p 4\n00 | H-4 01 ... ... | ... .. ... ...\n", 16, "'H-4' is not a note"},
        {"pattern p 4\n00 | C-4 02 ... ... | ... .. ... ...\n", 16, "instrument 02 is not defined"},
        {"pattern p 4\n00 | C-4 01 v65 ... | ... .. ... ...\n", 16,
         "'v65' is not a volume command"},
        {"pattern p 4\n00 | C-4 01 ... A0G | ... .. ... ...\n", 16, "'A0G' is not an effect"},
        {"pattern p 4\n02 | ... .. ... ... | ... .. ... ...\n01 | ... .. ... ... | ... .. ... "
         "...\n",
         17, "row 01 is out of order"},
        {"pattern p 4\n04 | ... .. ... ... | ... .. ... ...\n", 16, "outside 0..3"},
        {"pattern p 4\npattern p 4\n", 16, "defined twice"},
        {"pattern p 4\norder p\norder q\n", 17, "no pattern is named 'q'"},
        {"instrument 3 x\nend\n", 15, "numbered 1, 2, 3"},
        {"instrument 2 x\n  envelope 0:64 0:32\nend\n", 16, "envelope ticks must rise"},
        {"instrument 2 x\n  wave sine\nend\n", 16, "before the first 'layer'"},
        {"instrument 2 x\n  sample oneshot\n", 15, "has no 'end'"},
        {"name \"open\n", 15, "unterminated"},
    };
    expectParamErrors(cases, [](const std::string& body) { parseScore(score(body)); });
}

TEST(InstrumentBuilder, RootNotePlaysTheSampleAtItsOwnRate) {
    struct Case {
        int rate, root, relNote, finetune;
    };
    // 8363 Hz is C-4 of an untuned sample; 44100 Hz lies 28.78 semitones above.
    const Case cases[] = {
        {8363, 48, 0, 0}, {8363, 60, -12, 0}, {44100, 48, 29, -28}, {44100, 72, 5, -28}};
    for (const Case& c : cases) {
        int8_t rel = 0, fine = 0;
        tuneSample(c.rate, c.root, rel, fine);
        EXPECT_EQ(c.relNote, rel) << c.rate << " " << c.root;
        EXPECT_EQ(c.finetune, fine) << c.rate << " " << c.root;
    }
}

TEST(InstrumentBuilder, LoopedWavesJoinWithoutASeam) {
    InstrumentSpec instDef;
    instDef.voice.rate = 44100;
    instDef.voice.peak = 0.5;
    instDef.partials = {1, 0.4, 0.2};
    instDef.chorusCents = 8;
    instDef.chorusLevel = 0.8;
    instDef.cycles = 6.5;
    instDef.kind = SampleKind::PingPong;
    XmSample pp = buildInstrument(instDef).samples.at(0);
    // Played back and forth, the wave turns round at a peak or trough of
    // every partial: the steps at both ends are a small fraction of the
    // wave's steepest step, so the turn leaves no corner.
    auto largestStep = [](const std::vector<int16_t>& f) {
        int step = 0;
        for (size_t i = 1; i < f.size(); ++i) step = std::max(step, std::abs(f[i] - f[i - 1]));
        return step;
    };
    size_t n = pp.frames.size() - 1;
    EXPECT_EQ(pp.loopLength, pp.frames.size());
    EXPECT_LT(std::abs(pp.frames[1] - pp.frames[0]) * 8, largestStep(pp.frames));
    EXPECT_LT(std::abs(pp.frames[n] - pp.frames[n - 1]) * 8, largestStep(pp.frames));
    int loudest = 0;
    for (int16_t f : pp.frames) loudest = std::max(loudest, std::abs(static_cast<int>(f)));
    EXPECT_EQ(std::lround(0.5 * 32767), loudest);

    instDef.kind = SampleKind::Forward;
    instDef.cycles = 6;
    XmSample fw = buildInstrument(instDef).samples.at(0);
    // Played forwards, the frame after the last is the first one again: the
    // step across the join is no larger than steps inside the wave.
    EXPECT_LE(std::abs(fw.frames.front() - fw.frames.back()), largestStep(fw.frames));

    instDef.cycles = 6.5;
    EXPECT_THROW(buildInstrument(instDef), ParamError); // half cycles only loop back and forth
}

} // namespace
