// SPDX-License-Identifier: MIT
#include "TestSong.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kC4 = 49; // cell note byte of C-4 (note index 48)
constexpr int kLinearSemitone = 64 * 4096;

// Periods are scaled by 4096. The linear table gives 64 units a semitone counted down from 120, so
// note 48 is 72 x 64 = 4608 and the top note, 118, is 2 x 64. Finetune has 128 steps to a
// semitone, hence 2048 per step in the linear case, and 16 steps to an Amiga table entry.
TEST(ModSequencer, NotePeriodByTable) {
    struct Case {
        int songType, finetune, note, expected;
    };
    const Case cases[] = {
        {MOD_SONG_MOD, 0, 48, 1712 * 4096},    // C-4, Amiga 428
        {MOD_SONG_MOD, 0, 36, 3424 * 4096},    // one octave down doubles
        {MOD_SONG_MOD, 0, 0, 27392 * 4096},    // lowest note: the clamp maximum
        {MOD_SONG_MOD, -128, 48, 1814 * 4096}, // a semitone down: table index -8
        {MOD_SONG_MOD, 8, 48, 1706 * 4096},    // halfway between two table entries
        {MOD_SONG_MOD, 0, 200, 30 * 4096},     // beyond the last note: note 118
        {MOD_SONG_MOD, 0, -5, 27392 * 4096},
        {MOD_SONG_XM, 0, 48, 4608 * 4096},
        {MOD_SONG_XM, 127, 48, 72 * (1 << 18) - 127 * 2048},
        {MOD_SONG_XM, 0, 200, 2 * (1 << 18)},
    };
    for (const Case& c : cases) {
        TestSong song(c.songType, 1);
        EXPECT_EQ(MOD__NotePeriod(song.ctx(), c.finetune, c.note), c.expected)
            << "type " << c.songType << " finetune " << c.finetune << " note " << c.note;
    }
    EXPECT_EQ(MOD__NotePeriod(nullptr, 0, 48), 0);
}

TEST(ModSequencer, NearestNoteInvertsNotePeriod) {
    for (int type : {MOD_SONG_MOD, MOD_SONG_XM}) {
        TestSong song(type, 1);
        for (int finetune : {-128, -37, 0, 64, 127}) {
            // 118 is the last note with a period of its own. Higher numbers are clamped to it, so
            // they could not be found again from their period.
            for (int note = 0; note <= 118; ++note) {
                int period = MOD__NotePeriod(song.ctx(), finetune, note);
                ASSERT_EQ(MOD__NearestNote(song.ctx(), period, finetune), note)
                    << "type " << type << " finetune " << finetune;
                // A third of the way towards the note below still finds this one.
                if (note > 0) {
                    // A lower note has a larger period, so the difference is positive and adding a
                    // third of it stays on this note's side of the midpoint.
                    int below = MOD__NotePeriod(song.ctx(), finetune, note - 1);
                    ASSERT_EQ(MOD__NearestNote(song.ctx(), period + (below - period) / 3, finetune),
                              note);
                }
            }
        }
    }
    // Amiga: exactly between C-4 (1712) and C#4 (1616) the higher note wins.
    TestSong mod(MOD_SONG_MOD, 1);
    EXPECT_EQ(MOD__NearestNote(mod.ctx(), 1664 * 4096, 0), 49);
}

TEST(ModSequencer, ResetRewindsAndGivesAmigaPanning) {
    TestSong song(MOD_SONG_MOD, 8);
    ModContext* ctx = song.ctx();
    // These fields are dirtied first so that the checks below can pass only if the reset really
    // rewrites them.
    ctx->globalVolume = 5;
    ctx->order = 3;
    song.channel(2).noteVolume = 77;
    ASSERT_EQ(MOD__Reset(ctx), -1);
    EXPECT_EQ(ctx->tickSamples, 882); // 44100 Hz, tempo 125: 50 ticks a second
    EXPECT_EQ(ctx->globalVolume, 0x40000);
    EXPECT_EQ(ctx->order, 0);
    EXPECT_EQ(ctx->jumpOrder, -1);
    EXPECT_EQ(song.channel(2).noteVolume, 0);
    EXPECT_EQ(song.channel(2).rowNote, -1);
    EXPECT_EQ(song.channel(2).retrigInterval, 1);
    EXPECT_EQ(song.channel(2).fadeVolume, 0x10000);
    // Amiga channels go left, right, right, left and then repeat. 0 is hard left and 0xFF000 hard
    // right, whereas XM channels start in the centre at 0x80000.
    const int expectedPan[8] = {0, 0xFF000, 0xFF000, 0, 0, 0xFF000, 0xFF000, 0};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(song.channel(c).notePan, expectedPan[c]) << c;

    TestSong xm(MOD_SONG_XM, 2);
    EXPECT_EQ(xm.channel(1).notePan, 0x80000);
    EXPECT_EQ(xm.channel(1).finalPan, 0x80000);

    // With no song loaded, reset and render both return 0, and render leaves the caller's buffer
    // as it was.
    ModContext* empty = MOD__Create();
    EXPECT_EQ(MOD__Reset(empty), 0);
    uint16_t frame[2] = {1, 1};
    EXPECT_EQ(MOD__Render(empty, frame, 1), 0);
    EXPECT_EQ(frame[0], 1);
    MOD__Free(empty);
}

TEST(ModSequencer, SettingsAndTheirLimits) {
    TestSong song(MOD_SONG_XM, 1);
    ModContext* ctx = song.ctx();
    MOD__SetVolume(ctx, 255);
    // The 0 to 255 setting is multiplied by 16, so 255 gives 4080, just short of unity at 4096.
    // Results outside 0 to 4096 are clamped.
    EXPECT_EQ(ctx->masterVolume, 4080);
    MOD__SetVolume(ctx, -3);
    EXPECT_EQ(ctx->masterVolume, 0);
    MOD__SetVolume(ctx, 100000); // above unity the gain arithmetic would overflow
    EXPECT_EQ(ctx->masterVolume, 4096);
    MOD__SetRate(ctx, 0);
    EXPECT_EQ(ctx->rate, 44100);
    MOD__SetRate(ctx, 22050);
    EXPECT_EQ(ctx->rate, 22050);
    // The new rate takes effect from the next tick.
    song.tick();
    // Tempo 125 means 50 ticks a second, and 22050 / 50 = 441 frames.
    EXPECT_EQ(ctx->tickSamples, 441);
    EXPECT_EQ(MOD__SetLoop(nullptr, 0), 0);
    EXPECT_EQ(MOD__SetAutoGain(nullptr, 0), 0);
    EXPECT_EQ(MOD__ClearPatternLoops(nullptr), 0);
}

TEST(ModSequencer, SpeedOrTempoZeroAndExtremeTempoNeverStall) {
    for (int speed : {0, 1}) {
        // Ticks per second are tempo x 2 / 5, so 65535 asks for 26214 of them. At 8000 Hz that is
        // less than one frame a tick, and a tick length rounded to 0 would never let the render
        // loop advance; hence the lower bound of 1 checked below.
        for (int tempo : {0, 125, 65535}) {
            TestSong song(MOD_SONG_XM, 1, 4);
            song.ctx()->initSpeed = speed;
            song.ctx()->initTempo = tempo;
            MOD__SetRate(song.ctx(), 8000);
            MOD__Reset(song.ctx());
            song.addInstrument(1, {0, 50, 100, 50}, false, 0, 4);
            // The slide would take 15 off the volume on every tick after the first. A speed of 0
            // has to behave as 1, so there is no such tick and the volume stays at 64.
            song.put(0, 0, 0, kC4, 1, 0, 0xA, 0x0F);
            song.render(3000);
            EXPECT_GE(song.ctx()->tickSamples, 1);
            EXPECT_GE(song.ctx()->curSpeed, 1);
            // At speed 1 slides never move: t is 0.
            EXPECT_EQ(song.channel(0).noteVolume, 64 * 4096) << speed << " " << tempo;
        }
    }
}

TEST(ModSequencer, TickBoundariesDoNotDependOnBufferSizes) {
    // Renders the same song in the given chunks and joins the output. A tick lasts 882 frames,
    // which is no multiple of 256, so ticks begin in the middle of chunks and the frames left in a
    // tick have to carry over from one call to the next.
    auto play = [](const std::vector<int>& chunks) {
        TestSong song(MOD_SONG_XM, 1, 8);
        song.addInstrument(1, {0, 100, 0, -100}, false, 0, 4);
        song.put(0, 0, 0, kC4, 1, 0, 0xA, 0x40);
        song.put(0, 3, 0, kC4 + 5, 1);
        std::vector<int> all;
        for (int n : chunks) {
            std::vector<int> part = song.render(n);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // 256-frame runs in both: chunk sizes that are multiples of 256.
    EXPECT_EQ(play({8192}), play({256, 1024, 512, 6400}));
}

// Song flow: speed 1, so every tick plays one row. Channel 0 names each row
// with the parameter of an unused effect (1 + pattern x 16 + row), channel 1
// carries the flow commands; 0 marks the silent tick of a restart.
struct FlowCase {
    const char* name;
    // 0 lets the song end with a silent tick, -1 makes it loop.
    int loop;
    // Runs before the reset, so it may change patterns, orders and the restart position freely.
    std::function<void(TestSong&)> build;
    // One expected label per tick. The list's length also sets how many ticks are played.
    std::vector<int> labels;
};

// Labels stay unique only while a pattern has at most 16 rows. Pattern 1 row 1, for example, is 1
// + 16 + 1 = 18.
void labelRows(TestSong& song, int pattern, int rows) {
    for (int r = 0; r < rows; ++r) song.put(pattern, r, 0, 0, 0, 0, 35, 1 + pattern * 16 + r);
}

TEST(ModSequencer, SongFlow) {
    // Pattern 0 already exists with two rows from the TestSong constructor, so only pattern 1 is
    // added. The labels run 1, 2, 17, 18.
    auto twoPatterns = [](TestSong& s) {
        s.addPattern(1, 2);
        labelRows(s, 0, 2);
        labelRows(s, 1, 2);
        s.setOrders({0, 1});
    };
    const FlowCase cases[] = {
        {"end without loop: one silent tick, then from the top",
         0,
         twoPatterns,
         {1, 2, 17, 18, 0, 1, 2}},
        {"end with loop and restart 0", -1, twoPatterns, {1, 2, 17, 18, 1, 2, 17}},
        {"end with loop and restart 1",
         -1,
         [&](TestSong& s) {
             twoPatterns(s);
             // Restart is an index into the order list: after 18 the song goes on with order 1,
             // and the first pattern is not heard again.
             s.ctx()->restart = 1;
         },
         {1, 2, 17, 18, 17, 18, 17}},
        {"restart at or past the song length counts as 0",
         -1,
         [&](TestSong& s) {
             twoPatterns(s);
             s.ctx()->restart = 2;
         },
         {1, 2, 17, 18, 1, 2}},
        {"Bxx back is followed while looping",
         -1,
         [&](TestSong& s) {
             twoPatterns(s);
             // The jump waits for its row to finish: 17 is played, then order 0 follows, and 18 is
             // never reached.
             s.put(1, 0, 1, 0, 0, 0, 0xB, 0);
         },
         {1, 2, 17, 1, 2, 17, 1}},
        {"Bxx back is ignored without looping",
         0,
         [&](TestSong& s) {
             twoPatterns(s);
             // A backward jump would keep a song that is not looping from ever ending, so 18 plays
             // next and the silent tick follows.
             s.put(1, 0, 1, 0, 0, 0, 0xB, 0);
         },
         {1, 2, 17, 18, 0, 1}},
        {"Bxx forward without looping",
         0,
         [&](TestSong& s) {
             s.addPattern(1, 2);
             s.addPattern(2, 2);
             for (int p = 0; p < 3; ++p) labelRows(s, p, 2);
             s.setOrders({0, 1, 2});
             // Order 1 is skipped, so after label 1 come 33 and 34 from pattern 2.
             s.put(0, 0, 1, 0, 0, 0, 0xB, 2);
         },
         {1, 33, 34, 0, 1}},
        {"Dxx takes a decimal row of the next pattern",
         0,
         [&](TestSong& s) {
             s.addPattern(0, 16);
             s.addPattern(1, 16);
             labelRows(s, 0, 16);
             labelRows(s, 1, 16);
             s.setOrders({0, 1});
             // The digits of 0x12 are read as decimal 12, not 18. Row 12 of pattern 1 has the
             // label 1 + 16 + 12 = 29.
             s.put(0, 0, 1, 0, 0, 0, 0xD, 0x12);
         },
         {1, 29, 30, 31, 32}},
        {"Dxx past the next pattern's end moves on to row 0 after it",
         0,
         [&](TestSong& s) {
             s.addPattern(1, 16);
             s.addPattern(2, 2);
             for (int p = 0; p < 3; ++p) labelRows(s, p, p == 1 ? 16 : 2);
             s.setOrders({0, 1, 2});
             // 0x20 means row 20, but pattern 1 has only 16 rows. Playback passes over it to row 0
             // of pattern 2, label 33.
             s.put(0, 0, 1, 0, 0, 0, 0xD, 0x20);
         },
         {1, 33, 34, 0}},
        {"E62 after E60 plays the loop three times",
         0,
         [&](TestSong& s) {
             s.addPattern(0, 4);
             labelRows(s, 0, 4);
             s.put(0, 1, 1, 0, 0, 0, 0xE, 0x60);
             // E60 marks row 1 as the loop start and E62 jumps back to it twice, so rows 1 and 2
             // are heard three times in all.
             s.put(0, 2, 1, 0, 0, 0, 0xE, 0x62);
         },
         {1, 2, 3, 2, 3, 2, 3, 4, 0}},
        {"EE2 holds a row for three rows' time",
         0,
         [&](TestSong& s) {
             s.addPattern(0, 3);
             labelRows(s, 0, 3);
             // The two extra rows' time at speed 1 is two ticks, giving label 2 three times.
             s.put(0, 1, 1, 0, 0, 0, 0xE, 0xE2);
         },
         {1, 2, 2, 2, 3, 0}},
        {"an order of 0xFF ends the song",
         0,
         [&](TestSong& s) {
             twoPatterns(s);
             // Order 2 is never reached: the marker ends the song there, and the silent tick is
             // followed by order 0.
             s.setOrders({0, 0xFF, 1});
         },
         {1, 2, 0, 1}},
        {"a missing pattern ends the song after an empty row",
         0,
         [&](TestSong& s) {
             twoPatterns(s);
             // No pattern 5 exists. Its empty row has no cell to read, so rowParam still holds 2
             // from the row before, which explains the repeated label.
             s.setOrders({0, 5, 1});
         },
         {1, 2, 2, 0, 1}},
    };
    for (const FlowCase& c : cases) {
        TestSong song(MOD_SONG_XM, 2, 2);
        song.ctx()->initSpeed = 1;
        MOD__SetLoop(song.ctx(), c.loop);
        c.build(song);
        // The reset comes after the build because playback starts from the initial speed and
        // orders that were set before it.
        MOD__Reset(song.ctx());
        std::vector<int> labels;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            song.tick();
            labels.push_back(song.channel(0).rowParam);
        }
        EXPECT_EQ(labels, c.labels) << c.name;
    }
}

TEST(ModSequencer, LoopRestartKeepsStateUnlessItRewinds) {
    for (int restart : {0, 2}) {
        TestSong song(MOD_SONG_XM, 1, 1);
        song.ctx()->initSpeed = 1;
        song.addPattern(1, 1);
        song.addPattern(2, 1);
        song.setOrders({0, 1, 2});
        song.ctx()->restart = restart;
        // The value is scaled by 4096, so 32 becomes 0x20000. Restarting at order 2 skips this
        // pattern and keeps that volume, while restarting at order 0 counts as a rewind and brings
        // back the full 0x40000.
        song.put(1, 0, 0, 0, 0, 0, 0x10, 0x20); // G20: global volume 32
        MOD__Reset(song.ctx());
        for (int i = 0; i < 4; ++i) song.tick(); // orders 0, 1, 2, then the loop
        EXPECT_EQ(song.ctx()->globalVolume, restart ? 0x20000 : 0x40000) << restart;
    }
}

// --- Row triggers ---

TEST(ModSequencer, InstrumentWithoutNoteResetsVolumeAndPanningOnly) {
    // Row 0 moves volume and panning away from the sample's defaults of 40 and 200. The instrument
    // number alone on row 1 must bring both back while the sample plays on.
    TestSong song(MOD_SONG_XM, 1, 2);
    song.addInstrument(1, std::vector<int>(64, 10), false, 0, 64, 40);
    song.sample(1).defPan = 200;
    song.put(0, 0, 0, kC4, 1, 0xC2, 0xC, 0x10); // note with panning 0x22 and volume 16
    song.put(0, 1, 0, 0, 1);
    // At the default speed of 6 these ticks are exactly row 0, and the next one opens row 1.
    for (int i = 0; i < 6; ++i) song.tick();
    const ModChannel& ch = song.channel(0);
    EXPECT_EQ(ch.noteVolume, 16 * 4096);
    EXPECT_EQ(ch.notePan, 2 * 0x11000);
    // Taken before row 1 starts. ch is a reference and changes with each tick, so the old position
    // has to be copied.
    uint32_t before = ch.position;
    song.tick();
    EXPECT_EQ(ch.noteVolume, 40 * 4096);
    EXPECT_EQ(ch.notePan, 200 * 4096);
    EXPECT_GT(ch.position, before); // the sound was not restarted
    EXPECT_EQ(ch.rowNote, -1);
    EXPECT_EQ(ch.rowInstrument, 0);
}

TEST(ModSequencer, KeyOffWithoutEnvelopeCutsAtOnce) {
    TestSong song(MOD_SONG_XM, 1, 2);
    song.addInstrument(1, std::vector<int>(64, 10), false, 0, 64);
    song.put(0, 0, 0, kC4, 1);
    song.put(0, 1, 0, MOD_NOTE_KEY_OFF, 0);
    for (int i = 0; i < 6; ++i) song.tick();
    EXPECT_GT(song.channel(0).leftVolume, 0);
    song.tick();
    EXPECT_EQ(song.channel(0).noteVolume, 0);
    EXPECT_EQ(song.channel(0).leftVolume, 0);
    EXPECT_EQ(song.channel(0).rightVolume, 0);
    // The note is ended by zeroing its volume and not by releasing it, so the key-off flag stays
    // clear.
    EXPECT_EQ(song.channel(0).keyOff, 0);
    // Row notes hold the cell byte minus one. The key off is therefore 96, one past the highest
    // note's index of 95.
    EXPECT_EQ(song.channel(0).rowNote, 96);
}

TEST(ModSequencer, KeyOffWithEnvelopeLeavesSustainAndFades) {
    TestSong song(MOD_SONG_XM, 1, 2);
    ModInstrument& inst = song.addInstrument(1, std::vector<int>(64, 10), false, 0, 64);
    // Envelope 64 up to tick 4 (the sustain point), then falling by 4 a tick.
    for (int x = 0; x < MOD_ENV_TICKS; ++x)
        inst.volTable[x] = uint8_t(x <= 4 ? 64 : std::max(0, 64 - 4 * (x - 4)));
    inst.volFlags = MOD_ENV_ON | MOD_ENV_SUSTAIN;
    inst.volSustain = 4;
    // Each tick after the key off takes away twice this value, 0x2000, so the first one already
    // leaves 0xE000.
    inst.fadeout = 0x1000;
    song.put(0, 0, 0, kC4, 1);
    song.put(0, 1, 0, MOD_NOTE_KEY_OFF, 0);
    std::vector<int> envPos, fade, total;
    for (int i = 0; i < 10; ++i) {
        song.tick();
        envPos.push_back(song.channel(0).volEnvPos);
        fade.push_back(song.channel(0).fadeVolume);
    }
    // Held at the sustain point on row 0; moving again after the key off.
    EXPECT_EQ(envPos, (std::vector<int>{1, 2, 3, 4, 4, 4, 5, 6, 7, 8}));
    // Positions are recorded after the tick has moved them, so each names the envelope tick to be
    // read next. The fade falls before it is used: the eleventh tick takes it from 0x8000 to
    // 0x6000 and then applies it.
    EXPECT_EQ(fade, (std::vector<int>{0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0xE000,
                                      0xC000, 0xA000, 0x8000}));
    // The next tick reads envelope tick 8 (48) at fade 0x6000: 64 x 48/64 x 6/16.
    song.tick();
    EXPECT_EQ(song.channel(0).totalVolume, 18 * 4096);
}

TEST(ModSequencer, NoteDelayTriggersLateOrNever) {
    // Rows last six ticks, numbered 0 to 5. A delay of 2 falls inside the row, while 6 and 9 lie
    // beyond it and the note is dropped.
    for (int delay : {2, 6, 9}) {
        TestSong song(MOD_SONG_XM, 1, 2);
        song.addInstrument(1, std::vector<int>(64, 10), false, 0, 64, 50);
        song.addInstrument(2, std::vector<int>(64, 10), false, 0, 64, 20);
        song.put(0, 0, 0, kC4, 1);
        // Volume column 0x30 means 0x30 - 0x10 = 32 and overrides instrument 2's default of 20. It
        // has to wait for the delayed note, so 50 from the first note holds until then.
        song.put(0, 1, 0, kC4 + 12, 2, 0x30, 0xE, 0xD0 | delay); // volume 32 with the note
        for (int i = 0; i < 6; ++i) song.tick();
        std::vector<int> volume;
        for (int i = 0; i < 6; ++i) {
            song.tick();
            volume.push_back(song.channel(0).noteVolume >> 12);
        }
        std::vector<int> expected(6, 50);
        for (int i = delay; i < 6; ++i) expected[size_t(i)] = 32;
        EXPECT_EQ(volume, expected) << "delay " << delay;
        // Instruments are stored from 0, so 1 is the delayed instrument 2, and 0 shows that the
        // first one is still in place.
        EXPECT_EQ(song.channel(0).rowInstrument, delay < 6 ? 1 : 0);
    }
}

TEST(ModSequencer, NoteWithoutSampleSilencesAndKeepsRowEmpty) {
    TestSong song(MOD_SONG_XM, 1, 2);
    ModInstrument& inst = song.addInstrument(1, std::vector<int>(64, 10), false, 0, 64);
    // Cell byte 61 is note index 60, so only that note loses its sample while C-4 still plays on
    // row 0.
    inst.noteSample[60] = nullptr;
    song.put(0, 0, 0, kC4, 1);
    song.put(0, 1, 0, 61, 1);
    for (int i = 0; i < 7; ++i) song.tick();
    EXPECT_EQ(song.channel(0).curSample, nullptr);
    EXPECT_EQ(song.channel(0).noteVolume, 0);
    EXPECT_EQ(song.channel(0).rowPeriod, 0);
    EXPECT_EQ(song.channel(0).rowRealNote, -1);
}

// --- Pitch ---

TEST(ModSequencer, StepFromPeriodByTable) {
    struct Case {
        int songType, flags;
        uint32_t step;
    };
    // C-4 plays at 8363 Hz in XM (both tables); MOD's clock makes it 8287 Hz.
    const Case cases[] = {
        {MOD_SONG_XM, MOD_FLAG_LINEAR, 776}, {MOD_SONG_XM, 0, 776}, {MOD_SONG_MOD, 0, 769}};
    // The step is the frequency over the output rate in 1/4096 frames, cut to a whole number: 8363
    // x 4096 / 44100 = 776.75 gives 776, and 8287 gives 769.
    for (const Case& c : cases) {
        TestSong song(c.songType, 1, 1);
        song.ctx()->flags = c.flags;
        song.addInstrument(1, std::vector<int>(64, 10), false, 0, 64);
        song.put(0, 0, 0, kC4, 1);
        song.tick();
        EXPECT_EQ(song.channel(0).step, c.step) << c.songType << " " << c.flags;
        EXPECT_EQ(song.channel(0).minPeriod, MOD__NotePeriod(song.ctx(), 0, 118));
    }
}

// The step keeps the fraction below 1/4096 of a frame: C-4 at 8363 Hz moves
// a sample 8363 frames in one second at 44100 Hz (a step cut to whole
// 1/4096ths would give about 8355, 1.7 cents flat).
TEST(ModSequencer, PitchIsExactOnAverage) {
    struct Case {
        int flags;
        double hz;
    };
    const Case cases[] = {{MOD_FLAG_LINEAR, 8363.0}, {0, 3579364.0 * 4 / 1712}};
    for (const Case& c : cases) {
        TestSong song(MOD_SONG_XM, 1, 64);
        song.ctx()->flags = c.flags;
        // 20000 frames are more than the 8363 played in one second, so the position neither
        // reaches the end nor wraps and can be read as the distance covered.
        song.addInstrument(1, std::vector<int>(20000, 10));
        song.put(0, 0, 0, kC4, 1);
        song.render(44100);
        const ModChannel& ch = song.channel(0);
        // position counts 1/4096ths of a frame, and positionFine holds what lies below that in
        // units of 2^-32 frame.
        const double frames = double(ch.position) / 4096 + double(ch.positionFine) / 4294967296.0;
        EXPECT_NEAR(frames, c.hz, 1.0) << c.flags;
    }
}

TEST(ModSequencer, ExtremePeriodsGiveAPositiveBoundedStep) {
    for (int flags : {0, int(MOD_FLAG_LINEAR)}) {
        TestSong song(MOD_SONG_XM, 1, 1);
        song.ctx()->flags = flags;
        ModInstrument& inst = song.addInstrument(1, std::vector<int>(64, 10), false, 0, 64);
        // A deep auto-vibrato drives the period far below zero and back.
        inst.avDepth = 255;
        inst.avRate = 64;
        inst.avType = 2;
        song.put(0, 0, 0, 97 - 1, 1); // the highest note
        for (int i = 0; i < 16; ++i) {
            song.tick();
            const ModChannel& ch = song.channel(0);
            EXPECT_GE(ch.step, 1u);
            // With the Amiga table, a period below zero must count as extremely high pitch and
            // give a huge step, not a tiny or negative one.
            if (ch.outPeriod < 0 && flags == 0) {
                EXPECT_GT(ch.step, 1000000u);
            }
        }
        song.render(44100); // and the mixer copes with whatever came out
    }
}

TEST(ModSequencer, ZeroPeriodKeepsTheStep) {
    TestSong song(MOD_SONG_XM, 1, 2);
    song.addInstrument(1, std::vector<int>(64, 10), false, 0, 64);
    song.put(0, 0, 0, kC4, 1, 0, 0, 0x11);
    song.tick();
    // The arpeggio periods are worked out when the row starts, so overwriting one after the first
    // tick reaches the next tick. A period of 0 has no finite frequency, so the previous step must
    // stay in use.
    uint32_t step = song.channel(0).step;
    // The arpeggio's period for tick 1, forced to 0.
    song.channel(0).arpPeriod1 = 0;
    song.tick();
    EXPECT_EQ(song.channel(0).outPeriod, 0);
    EXPECT_EQ(song.channel(0).step, step);
}

} // namespace
