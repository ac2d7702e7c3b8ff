// SPDX-License-Identifier: MIT
#include "TestSong.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Plays tiny songs built in memory and checks what effect commands do to the player's state, tick
// by tick. The table tests hand each EffectCase to play, which writes its rows to channel 0, ticks
// through the rows before the last and reads one Field after each of the last row's six ticks. The
// other tests build a TestSong themselves where one number a tick is not enough, as for restarts,
// sample choice or jumps. Volumes, pans and periods are in 20.12 fixed point, where 4096 is one
// unit.
constexpr int MOD = MOD_SONG_MOD;
constexpr int XM = MOD_SONG_XM;
// Notes written in a row count from 1, so C-4 is 49 here but 48 in the player's baseNote and in
// MOD__NotePeriod.
constexpr int kC4 = 49, kC5 = 61;
// A slide is spread over all six ticks instead of skipping the first, and the row total stays the
// same but for rounding: 6 * 3413 = 20478 against 5 * 4096 = 20480.
constexpr int kSlide = 3413;            // (6 - 1) / 6 in 20.12: speed 6
// Linear periods fall by 64 a semitone from 7680 at note 0, and C-4 is note 48: 7680 - 48 * 64 =
// 4608. A smaller period is a higher pitch.
constexpr int kPeriodXM = 4608 * 4096;  // C-4, linear table
constexpr int kPeriodMOD = 1712 * 4096; // C-4, Amiga table
constexpr int kSemitone = 64 * 4096;    // linear table
constexpr int kVolume = 32 * 4096;      // the test instrument's default volume
constexpr int kCentre = 0x80000;

// A zero note, instrument or volCmd is an empty column; effect 0 with a parameter is an arpeggio.
// Effects above 9 are numbered on through the alphabet, so A is 10, G is 16 and Y is 34.
struct Cell {
    int note, instrument, volCmd, effect, param;
};

using Field = std::function<int(const ModContext&, const ModChannel&)>;

struct EffectCase {
    const char* name;
    int songType;
    std::vector<Cell> rows; // channel 0, played in order
    Field field;
    std::vector<int> expected; // on each of the six ticks of the last row
};

// noteVolume, period and notePan hold the values that slides change, while totalVolume, outPeriod
// and finalPan also include passing swings such as tremolo, vibrato and panbrello.
const Field volume = [](const ModContext&, const ModChannel& ch) { return ch.noteVolume; };
const Field total = [](const ModContext&, const ModChannel& ch) { return ch.totalVolume; };
const Field period = [](const ModContext&, const ModChannel& ch) { return ch.period; };
const Field outPeriod = [](const ModContext&, const ModChannel& ch) { return ch.outPeriod; };
const Field pan = [](const ModContext&, const ModChannel& ch) { return ch.notePan; };
const Field finalPan = [](const ModContext&, const ModChannel& ch) { return ch.finalPan; };
const Field surround = [](const ModContext&, const ModChannel& ch) { return ch.surround; };
// Packs two numbers into one int: speed 6 at tempo 125 reads 6125, and speed 32 gives 32125.
const Field speedTempo = [](const ModContext& c, const ModChannel&) {
    return c.curSpeed * 1000 + c.curTempo;
};
const Field global = [](const ModContext& c, const ModChannel&) { return c.globalVolume; };
const Field envPos = [](const ModContext&, const ModChannel& ch) { return ch.volEnvPos; };

std::vector<int> flat(int v) {
    return std::vector<int>(6, v);
}

// The value after each tick of a slide that starts at `start`.
std::vector<int> ramp(int start, int perTick) {
    std::vector<int> v;
    for (int i = 1; i <= 6; ++i) v.push_back(start + i * perTick);
    return v;
}

// Needs at least one row, and the rows before the last must leave the speed at 6 and the row order
// alone, since the lead-in counts six ticks for each of them.
std::vector<int> play(const EffectCase& c) {
    TestSong song(c.songType, 1, int(c.rows.size()));
    song.addInstrument(1, std::vector<int>(64, 20), false, 0, 64, 32);
    for (size_t r = 0; r < c.rows.size(); ++r) {
        const Cell& cell = c.rows[r];
        song.put(0, int(r), 0, cell.note, cell.instrument, cell.volCmd, cell.effect, cell.param);
    }
    for (size_t i = 0; i < (c.rows.size() - 1) * 6; ++i) song.tick();
    std::vector<int> values;
    for (int i = 0; i < 6; ++i) {
        song.tick();
        values.push_back(c.field(*song.ctx(), song.channel(0)));
    }
    return values;
}

TEST(ModEffects, DifferencesBetweenMODAndXM) {
    const int volUp = kVolume + 6 * 2 * kSlide;
    // One portamento unit moves the period by 4, so parameter 2 moves it by 8 a tick, six times in
    // the first row.
    const int portaXM = kPeriodXM - 6 * 8 * kSlide, portaMOD = kPeriodMOD - 6 * 8 * kSlide;
    // A fine slide applies once in a row: E12 takes 2 * 4 = 8 off the period, so the XM repeat
    // ends 16 lower and the MOD row stays 8 lower. Tremolo 0x42 has speed 4, cut by 5/6 like the
    // slides, so the second tick reads step 3 of a 64-step sine: 127 * sin(3/64 of a turn) = 37.
    // MOD pan 0x80 is the top of its range, 255 * 4096 = 0xFF000, and surround centres at half of
    // that, 0x7F800.
    const EffectCase cases[] = {
        {"A00 repeats the last slide",
         XM,
         {{kC4, 1, 0, 0xA, 0x20}, {0, 0, 0, 0xA, 0x00}},
         volume,
         ramp(volUp, 2 * kSlide)},
        {"A00 stops the slide",
         MOD,
         {{kC4, 1, 0, 0xA, 0x20}, {0, 0, 0, 0xA, 0x00}},
         volume,
         flat(volUp)},
        {"100 repeats the last portamento",
         XM,
         {{kC4, 1, 0, 1, 2}, {0, 0, 0, 1, 0}},
         period,
         ramp(portaXM, -8 * kSlide)},
        {"100 stops the portamento",
         MOD,
         {{kC4, 1, 0, 1, 2}, {0, 0, 0, 1, 0}},
         period,
         flat(portaMOD)},
        {"200 repeats the memory shared with 1xx",
         XM,
         {{kC4, 1, 0, 1, 2}, {0, 0, 0, 2, 0}},
         period,
         ramp(portaXM, 8 * kSlide)},
        {"E10 repeats the fine slide",
         XM,
         {{kC4, 1, 0, 0xE, 0x12}, {0, 0, 0, 0xE, 0x10}},
         period,
         flat(kPeriodXM - 2 * 8 * 4096)},
        {"E10 stops the fine slide",
         MOD,
         {{kC4, 1, 0, 0xE, 0x12}, {0, 0, 0, 0xE, 0x10}},
         period,
         flat(kPeriodMOD - 8 * 4096)},
        {"EA0 repeats",
         XM,
         {{kC4, 1, 0, 0xE, 0xA2}, {0, 0, 0, 0xE, 0xA0}},
         volume,
         flat(kVolume + 4 * 4096)},
        {"EB0 stops",
         MOD,
         {{kC4, 1, 0, 0xE, 0xB2}, {0, 0, 0, 0xE, 0xB0}},
         volume,
         flat(kVolume - 2 * 4096)},
        {"880 is 128", XM, {{kC4, 1, 0, 8, 0x80}}, pan, flat(0x80000)},
        {"880 is hard right", MOD, {{kC4, 1, 0, 8, 0x80}}, pan, flat(0xFF000)},
        {"8A4 is plain panning", XM, {{kC4, 1, 0, 8, 0xA4}}, surround, flat(0)},
        {"8A4 is surround", MOD, {{kC4, 1, 0, 8, 0xA4}}, surround, flat(-1)},
        {"8A4 centres", MOD, {{kC4, 1, 0, 8, 0xA4}}, pan, flat(0x7F800)},
        {"8C0 is ignored", MOD, {{kC4, 1, 0, 8, 0xC0}}, pan, flat(0)},
        {"F20 sets the tempo", XM, {{kC4, 1, 0, 0xF, 0x20}}, speedTempo, flat(6032)},
        {"F20 sets the speed", MOD, {{kC4, 1, 0, 0xF, 0x20}}, speedTempo, flat(32125)},
        {"F1F sets the speed", XM, {{kC4, 1, 0, 0xF, 0x1F}}, speedTempo, flat(31125)},
        {"F00 does nothing", MOD, {{kC4, 1, 0, 0xF, 0x00}}, speedTempo, flat(6125)},
        {"tremolo swings twice as deep",
         XM,
         {{kC4, 1, 0, 7, 0x42}},
         total,
         {kVolume, kVolume + 37 * 256, kVolume + 71 * 256, kVolume + 98 * 256, kVolume + 122 * 256,
          kVolume + 127 * 256}},
        {"tremolo",
         MOD,
         {{kC4, 1, 0, 7, 0x42}},
         total,
         {kVolume, kVolume + 37 * 128, kVolume + 71 * 128, kVolume + 98 * 128, kVolume + 122 * 128,
          kVolume + 127 * 128}},
        {"E51 is ignored", XM, {{kC4, 1, 0, 0xE, 0x51}}, period, flat(kPeriodXM)},
        {"E51 sets the finetune", MOD, {{kC4, 1, 0, 0xE, 0x51}}, period, flat(850 * 32 << 8)},
    };
    for (const EffectCase& c : cases)
        EXPECT_EQ(play(c), c.expected) << (c.songType == MOD ? "MOD: " : "XM: ") << c.name;
}

TEST(ModEffects, PerTickEffects) {
    // C-5 lies 768 period units below C-4. With 3FF one tick may move 255 * 4 * 3413, more than
    // 768 * 4096, so the slide lands on its target at the first tick and stays there.
    const int porta = kPeriodXM - 12 * kSemitone; // target of a C-4 to C-5 portamento
    // finalPan runs to 256 where notePan runs to 255, so the centre is scaled from 524288 to
    // 526344.
    const int centre = kCentre * 256 / 255;       // 128 as panning 0..256
    // Vibrato 0x84 moves 8 * 5/6, about 6.7 steps a tick, so the ticks read sine steps 0, 6, 13,
    // 19, 26 and 33. The volume column case goes on from step 39, value -81, which shows that a
    // new row does not restart the wave. Depth 4 gives the factor 4 * 256 = 1024. Retriggers count
    // ticks from 0, so R13 first lowers the volume in the fourth value. Pan digits are doubled: C8
    // and E88 both give 0x88.
    const EffectCase cases[] = {
        {"volume column 0x55 clamps to 64", XM, {{kC4, 1, 0x55, 0, 0}}, volume, flat(0x40000)},
        {"volume column 0x60 repeats its memory",
         XM,
         {{kC4, 1, 0x62, 0, 0}, {0, 0, 0x60, 0, 0}},
         volume,
         ramp(kVolume - 12 * kSlide, -2 * kSlide)},
        {"volume column fine slide down",
         XM,
         {{kC4, 1, 0x83, 0, 0}},
         volume,
         flat(kVolume - 3 * 4096)},
        {"volume column panning", XM, {{kC4, 1, 0xC8, 0, 0}}, pan, flat(0x88000)},
        {"volume column panning slide",
         XM,
         {{kC4, 1, 0xD1, 0, 0}},
         pan,
         ramp(kCentre, -4 * kSlide)},
        {"volume column tone portamento",
         XM,
         {{kC4, 1, 0, 0, 0}, {kC5, 0, 0xF1, 0, 0}},
         period,
         ramp(kPeriodXM, -64 * kSlide)},
        {"3xx tone portamento",
         XM,
         {{kC4, 1, 0, 0, 0}, {kC5, 0, 0, 3, 0x08}},
         period,
         ramp(kPeriodXM, -32 * kSlide)},
        {"3xx stops at its target",
         XM,
         {{kC4, 1, 0, 0, 0}, {kC5, 0, 0, 3, 0xFF}},
         period,
         flat(porta)},
        {"arpeggio plays the note, then +y, then +x",
         XM,
         {{kC4, 1, 0, 0, 0x37}},
         outPeriod,
         {kPeriodXM, kPeriodXM - 7 * kSemitone, kPeriodXM - 3 * kSemitone, kPeriodXM,
          kPeriodXM - 7 * kSemitone, kPeriodXM - 3 * kSemitone}},
        {"vibrato",
         XM,
         {{kC4, 1, 0, 4, 0x84}},
         outPeriod,
         {kPeriodXM, kPeriodXM + 71 * 1024, kPeriodXM + 122 * 1024, kPeriodXM + 122 * 1024,
          kPeriodXM + 71 * 1024, kPeriodXM - 12 * 1024}},
        {"volume column vibrato uses the 4xy memory",
         XM,
         {{kC4, 1, 0, 4, 0x84}, {0, 0, 0xA8, 0, 0}},
         outPeriod,
         {kPeriodXM - 81 * 1024, kPeriodXM - 125 * 1024, kPeriodXM - 112 * 1024,
          kPeriodXM - 60 * 1024, kPeriodXM + 25 * 1024, kPeriodXM + 98 * 1024}},
        {"EC2 cuts on tick 2",
         XM,
         {{kC4, 1, 0, 0xE, 0xC2}},
         volume,
         {kVolume, kVolume, 0, 0, 0, 0}},
        {"EC0 cuts on the first tick", MOD, {{kC4, 1, 0, 0xE, 0xC0}}, volume, flat(0)},
        {"EC9 never cuts at speed 6", XM, {{kC4, 1, 0, 0xE, 0xC9}}, volume, flat(kVolume)},
        {"E88 fine panning", XM, {{kC4, 1, 0, 0xE, 0x88}}, pan, flat(0x88000)},
        {"G10 global volume", XM, {{kC4, 1, 0, 16, 0x10}}, global, flat(16 * 4096)},
        {"H02 global volume slide",
         XM,
         {{kC4, 1, 0, 17, 0x02}},
         global,
         ramp(0x40000, -2 * kSlide)},
        {"K00 key off cuts an instrument without envelope",
         XM,
         {{kC4, 1, 0, 20, 0}},
         volume,
         flat(0)},
        {"L05 sets the envelope position", XM, {{kC4, 1, 0, 21, 5}}, envPos, flat(5)},
        {"P02 slides left", XM, {{kC4, 1, 0, 25, 0x02}}, pan, ramp(kCentre, -8 * kSlide)},
        {"P20 slides right", XM, {{kC4, 1, 0, 25, 0x20}}, pan, ramp(kCentre, 8 * kSlide)},
        {"R13 retriggers every 3 ticks, one volume step down",
         XM,
         {{kC4, 1, 0, 27, 0x13}},
         volume,
         {kVolume, kVolume, kVolume, kVolume - 4096, kVolume - 4096, kVolume - 4096}},
        {"R73 retriggers at half volume",
         XM,
         {{kC4, 1, 0, 27, 0x73}},
         volume,
         {kVolume, kVolume, kVolume, kVolume / 2, kVolume / 2, kVolume / 2}},
        {"T12 tremor: 2 ticks on, 3 off after the first",
         XM,
         {{kC4, 1, 0, 29, 0x12}},
         total,
         {kVolume, kVolume, kVolume, 0, 0, 0}},
        {"X22 extra fine portamento down",
         XM,
         {{kC4, 1, 0, 33, 0x22}},
         period,
         flat(kPeriodXM + 2 * 4096)},
        {"X12 extra fine portamento up",
         XM,
         {{kC4, 1, 0, 33, 0x12}},
         period,
         flat(kPeriodXM - 2 * 4096)},
        {"X91 surround", XM, {{kC4, 1, 0, 33, 0x91}}, surround, flat(-1)},
        {"Y84 panbrello",
         XM,
         {{kC4, 1, 0, 34, 0x84}},
         finalPan,
         {centre + 24 * 4096, centre + 35 * 4096, centre + 45 * 4096, centre + 53 * 4096,
          centre + 58 * 4096, centre + 62 * 4096}},
        {"unused effect letters do nothing", XM, {{kC4, 1, 0, 18, 0xFF}}, volume, flat(kVolume)},
    };
    for (const EffectCase& c : cases)
        EXPECT_EQ(play(c), c.expected) << (c.songType == MOD ? "MOD: " : "XM: ") << c.name;
}

TEST(ModEffects, TonePortamentoDoesNotRestartTheSound) {
    TestSong song(XM, 1, 2);
    song.addInstrument(1, std::vector<int>(64, 20), false, 0, 64, 32);
    song.put(0, 0, 0, kC4, 1);
    song.put(0, 1, 0, kC5, 0, 0, 3, 0x08);
    for (int i = 0; i < 6; ++i) song.tick();
    const uint32_t before = song.channel(0).position;
    song.tick();
    // A restart would have put the position back near zero.
    EXPECT_GT(song.channel(0).position, before);
    EXPECT_EQ(song.channel(0).tonePortaTarget, kPeriodXM - 12 * kSemitone);
    EXPECT_EQ(song.channel(0).baseNote, 48);
}

TEST(ModEffects, RetriggerTicks) {
    struct Case {
        int param;
        std::vector<int> restarted; // tick by tick: was the sound restarted?
    };
    // E93 restarts on ticks 0 and 3 and E90 on every tick. E97 never gets to tick 7 in a row of
    // six, which leaves only the note's own start.
    const Case cases[] = {
        {0x93, {1, 0, 0, 1, 0, 0}}, {0x90, {1, 1, 1, 1, 1, 1}}, {0x97, {1, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        TestSong song(XM, 1, 1);
        song.addInstrument(1, std::vector<int>(640, 20), false, 0, 640, 32);
        song.put(0, 0, 0, kC4, 1, 0, 0xE, c.param);
        std::vector<int> restarted;
        for (int i = 0; i < 6; ++i) {
            // The position is zero at a restart and grows by step for each mixed frame, so
            // equality marks a restart on this very tick.
            song.tick();
            // One frame has been mixed since the tick.
            restarted.push_back(song.channel(0).position == song.channel(0).step);
        }
        EXPECT_EQ(restarted, c.restarted) << std::hex << c.param;
    }
}

// E9y with a row instrument re-reads that instrument's note map at the
// playing note including its relative note; outside the map the sample
// already playing stays.
TEST(ModEffects, RetriggerReadsTheNoteMapOrKeepsTheSample) {
    // Counted from 0 and with relNote 10, C-4 reads entry 58 and note 95 reads entry 104, past the
    // 96 notes of an XM map.
    for (int note : {kC4, 95}) {
        TestSong song(XM, 1, 2);
        song.addInstrument(1, std::vector<int>(640, 20), false, 0, 640, 32);
        song.sample(1).relNote = 10;
        song.addInstrument(2, std::vector<int>(640, 20), false, 0, 640, 32);
        song.put(0, 0, 0, note, 1);
        song.put(0, 1, 0, 0, 2, 0, 0xE, 0x91);
        // Six ticks for row 0 and two for row 1, since E91 first fires on tick 1.
        for (int i = 0; i < 8; ++i) song.tick();
        const ModChannel& ch = song.channel(0);
        const bool inMap = note - 1 + 10 < MOD_NOTES;
        EXPECT_EQ(ch.curInstrument, song.ctx()->instruments[1]) << note;
        EXPECT_EQ(ch.curSample, inMap ? &song.sample(2) : &song.sample(1)) << note;
        EXPECT_EQ(ch.position, ch.step) << note; // restarted on tick 1, one frame mixed
    }
}

// Three MOD rules of this player that ProTracker-style players (openmpt123,
// xmp) do otherwise, held here so that a comparison with them is not taken
// for a fault: a fine slide in a row that a pattern delay repeats applies
// once, not once per repetition; E9x on a row without a note waits for its
// first interval rather than retriggering on the row's first tick; a tone
// portamento row naming another instrument restarts the sound at its target.
TEST(ModEffects, MODRulesWhereProTrackerPlayersDiffer) {
    {
        TestSong song(MOD, 2, 3);
        song.addInstrument(1, std::vector<int>(64, 20), false, 0, 64, 32);
        song.put(0, 0, 1, kC4, 1);
        song.put(0, 1, 0, 0, 0, 0, 0xE, 0xE2); // the row plays three times
        song.put(0, 1, 1, 0, 0, 0, 0xE, 0xA4);
        // EE2 adds two repeats, so the row lasts 3 * 6 = 18 ticks and this stops after 17 of them.
        for (int i = 0; i < 6 + 17; ++i) song.tick();
        EXPECT_EQ(song.ctx()->row, 1); // its 18th tick comes next
        // From 32 to 36; one slide for each repetition would have given 44.
        EXPECT_EQ(song.channel(1).noteVolume, kVolume + 4 * 4096);
        song.tick();
        EXPECT_EQ(song.ctx()->row, 2);
    }
    {
        TestSong song(MOD, 1, 2);
        song.addInstrument(1, std::vector<int>(640, 20), false, 0, 640, 32);
        song.put(0, 0, 0, kC4, 1);
        song.put(0, 1, 0, 0, 0, 0, 0xE, 0x93);
        for (int i = 0; i < 6; ++i) song.tick();
        std::vector<int> restarted;
        for (int i = 0; i < 6; ++i) {
            song.tick();
            restarted.push_back(song.channel(0).position == song.channel(0).step);
        }
        // No restart on tick 0, unlike E93 beside a note in RetriggerTicks, where the note itself
        // starts the sound.
        EXPECT_EQ(restarted, (std::vector<int>{0, 0, 0, 1, 0, 0}));
    }
    {
        TestSong song(MOD, 1, 2);
        song.addInstrument(1, std::vector<int>(640, 20), false, 0, 640, 32);
        song.addInstrument(2, std::vector<int>(640, 20), false, 0, 640, 32);
        song.put(0, 0, 0, kC4, 1);
        // Parameter 1 is too small to cover an octave in one tick, so a period already at C-5
        // after the row's first tick shows a jump rather than a slide.
        song.put(0, 1, 0, kC5, 2, 0, 3, 0x01);
        for (int i = 0; i < 7; ++i) song.tick();
        const ModChannel& ch = song.channel(0);
        EXPECT_EQ(ch.period, MOD__NotePeriod(song.ctx(), 0, kC5 - 1));
        EXPECT_EQ(ch.position, ch.step); // restarted, one frame mixed
    }
}

TEST(ModEffects, SampleOffset) {
    struct Case {
        const char* name;
        int param, loopStart, loopLength, length;
        uint32_t position; // after the tick, before any frame is mixed
    };
    // The parameter counts blocks of 256 frames and position is 20.12, so 0x02 gives 512 * 4096.
    // In the loop case 0x04 asks for frame 1024, which is 924 past the loop start; 924 % 300 = 24
    // puts it at frame 124.
    const Case cases[] = {
        {"inside the sample", 0x02, 0, 0, 1000, 512 * 4096},
        {"past the end of an unlooped sample", 0x10, 0, 0, 1000, 4096 * 4096},
        {"past the end of a loop wraps into it", 0x04, 100, 300, 400, (100 + 924 % 300) * 4096},
    };
    for (const Case& c : cases) {
        TestSong song(XM, 1, 1);
        song.addInstrument(1, std::vector<int>(size_t(c.length), 20), false, c.loopStart,
                           c.loopLength, 32);
        song.put(0, 0, 0, kC4, 1, 0, 9, c.param);
        std::vector<uint16_t> frame(2);
        MOD__Render(song.ctx(), frame.data(), 1);
        const ModChannel& ch = song.channel(0);
        // Past the end nothing is mixed, so the position stays as set, without the extra step, and
        // the last mixed value stays 0.
        const bool ended = c.position >= uint32_t(song.sample(1).length) * 4096;
        EXPECT_EQ(ch.position, ended ? c.position : c.position + ch.step) << c.name;
        if (ended) {
            EXPECT_EQ(ch.mixLastL, 0) << c.name;
        }
    }
}

TEST(ModEffects, SampleOffsetNeedsTheRowsNote) {
    TestSong song(XM, 1, 2);
    song.addInstrument(1, std::vector<int>(4000, 20), false, 0, 4000, 32);
    song.put(0, 0, 0, kC4, 1);
    song.put(0, 1, 0, 0, 0, 0, 9, 0x08);
    // Covers row 0 and the first tick of row 1, where 908 would jump to 8 * 256 = 2048.
    for (int i = 0; i < 7; ++i) song.tick();
    EXPECT_LT(song.channel(0).position, 2048u * 4096u); // no jump to frame 2048
    EXPECT_EQ(song.channel(0).offsetMem, 0);
}

TEST(ModEffects, ResultsOfOneTickStandByChannelOrder) {
    TestSong song(XM, 3, 2);
    song.addPattern(1, 4);
    song.addPattern(2, 4);
    song.setOrders({0, 1, 2});
    song.put(0, 0, 0, 0, 0, 0, 0xB, 1);    // jump to order 1
    song.put(0, 0, 2, 0, 0, 0, 0xB, 2);    // the last channel's jump stands
    song.put(0, 0, 1, 0, 0, 0, 0xF, 0x03); // speed 3
    // Speed 3 already applies to the row that sets it, so row 0 takes three ticks and the other
    // three play the first row of order 2. At speed 6 the song would still be in order 0.
    for (int i = 0; i < 6; ++i) song.tick();
    EXPECT_EQ(song.ctx()->order, 2);
    EXPECT_EQ(song.ctx()->curSpeed, 3);
}

} // namespace
