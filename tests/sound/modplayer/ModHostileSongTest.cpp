// SPDX-License-Identifier: MIT
// Songs that are legal to load but push playback to its limits: each must
// load and render a second at a low rate with looping on and off, without a
// fault, and keep looped samples wrapping inside their loops however large
// the step.
#include "ModImageBuilder.h"
#include "sound/modplayer/ModPlayer.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

constexpr int kRate = 8000;

// Renders one second in uneven buffers; after every buffer a channel playing
// a looped sample must have wrapped into its loop.
void renderOneSecond(ModContext* ctx, const std::string& what) {
    MOD__SetRate(ctx, kRate);
    std::vector<uint8_t> out(size_t(kRate) * 4);
    const int chunks[] = {1, 255, 257, 3487, 3, 997, 3000};
    for (size_t i = 0; i < std::size(chunks); ++i) {
        if (i == 4) MOD__SetLoop(ctx, 0); // reach the song's restart after a silent tick
        ASSERT_EQ(MOD__Render(ctx, out.data(), chunks[i]), -1) << what;
        for (int c = 0; c < ctx->numChannels; ++c) {
            const ModChannel& ch = ctx->channels[c];
            const ModSample* s = ch.curSample;
            if (s && s->data && (s->mixFlags & MOD_MIX_LOOPED) && ch.step) {
                // Wrapping happens before each frame is read, so after a
                // buffer the position is at most one step past the end.
                ASSERT_LT(uint64_t(ch.position), (uint64_t(s->length) << 12) + ch.step)
                    << what << " channel " << c;
            }
        }
    }
}

XmSampleSpec loopedSample(int frames, uint8_t type) {
    XmSampleSpec s;
    std::vector<int8_t> f(size_t(frames), 0);
    for (int i = 0; i < frames; ++i) f[size_t(i)] = int8_t(i % 2 ? 90 : -90);
    s.stored = deltaEncode8(f);
    s.type = type;
    s.loopLength = uint32_t(frames);
    return s;
}

// One channel, one instrument; the pattern plays the given cells.
Bytes xmPlaying(const std::vector<ModCell>& cells, XmSampleSpec sample, uint16_t flags = 1) {
    XmSpec layout;
    layout.flags = flags;
    layout.patterns = {XmPatternSpec{uint16_t(cells.size()), packCells(cells)}};
    layout.instruments[0].samples = {sample};
    return buildXm(layout);
}

struct Hostile {
    const char* what;
    Bytes image;
};

std::vector<Hostile> hostileSongs() {
    std::vector<Hostile> songs;
    XmSpec stopped;
    stopped.speed = stopped.tempo = 0;
    songs.push_back({"speed and tempo 0", buildXm(stopped)});
    XmSpec fast;
    fast.tempo = 65535;
    fast.patterns = {XmPatternSpec{2, packCells({{49, 1, 0, 0xF, 0xFF}, {}})}};
    fast.instruments[0].samples = {loopedSample(2, 1)};
    songs.push_back({"tempo 65535", buildXm(fast)});

    // Highest note, highest relative note and finetune on a one-frame loop:
    // the step is many times the loop length. Then pitch slides and vibrato
    // push the period out of range both ways.
    XmSampleSpec high = loopedSample(1, 1);
    high.relNote = 127;
    high.finetune = 127;
    const std::vector<ModCell> extremes = {{96, 1, 0, 0x1, 0xFF}, {0, 0, 0, 0x1, 0xFF},
                                           {0, 0, 0, 0x4, 0xFF},  {1, 1, 0, 0x2, 0xFF},
                                           {0, 0, 0, 0x2, 0xFF},  {0, 0, 0, 0, 0xFF}};
    songs.push_back({"huge step, linear", xmPlaying(extremes, high)});
    songs.push_back({"huge step, Amiga", xmPlaying(extremes, high, 0)});
    XmSampleSpec low = loopedSample(3, 2);
    low.relNote = -128;
    low.finetune = -128;
    songs.push_back({"lowest pitch, ping-pong", xmPlaying(extremes, low, 0)});

    // Offsets far past a tiny looped sample, retriggers and note delays.
    songs.push_back({"offsets past the loop", xmPlaying({{49, 1, 0, 0x9, 0xFF},
                                                         {49, 1, 0, 0x21, 0xAF}, // XAF: high offset
                                                         {49, 1, 0, 0x9, 0x80},
                                                         {49, 1, 0, 0xE, 0x90},
                                                         {49, 1, 0, 0x1B, 0x11}},
                                                        loopedSample(2, 1))});

    // Envelopes whose points all sit at the last tick, with key offs.
    XmSpec env;
    env.patterns = {
        XmPatternSpec{3, packCells({{49, 1, 0, 0, 0}, {97, 0, 0, 0, 0}, {49, 1, 0, 0x15, 0xFF}})}};
    XmInstrumentSpec& ins = env.instruments[0];
    ins.samples = {loopedSample(4, 1)};
    ins.vol.points = {{400, 64}, {400, 0}, {324, 32}};
    ins.vol.flags = MOD_ENV_ON | MOD_ENV_SUSTAIN | MOD_ENV_LOOP;
    ins.vol.loopEnd = 2;
    ins.pan = ins.vol;
    ins.fadeout = 0xFFFF;
    ins.avType = 4;
    ins.avDepth = 255;
    ins.avRate = 255;
    songs.push_back({"envelopes at the last tick", buildXm(env)});

    // Orders naming patterns that do not exist, and an instrument without
    // samples played with every note.
    XmSpec missing;
    missing.orders = {0, 200, 0};
    missing.patterns = {XmPatternSpec{1, packCells({{50, 2, 0, 0xB, 0x02}})}};
    missing.instruments.push_back(XmInstrumentSpec{});
    songs.push_back({"missing patterns", buildXm(missing)});

    // 32 channels of MOD notes at the shortest periods.
    ModSpec wide;
    wide.signature = "32CH";
    wide.channels = 32;
    ModSampleSpec s;
    s.data = {100, -100, 100, -100};
    s.loopLengthWords = 2;
    wide.samples = {s};
    Bytes pattern;
    for (int c = 0; c < 64 * 32; ++c) {
        const Bytes cell = modCell(1, 14 + c % 8, c % 16, 0xFF);
        pattern.insert(pattern.end(), cell.begin(), cell.end());
    }
    wide.patterns = {pattern};
    songs.push_back({"32-channel MOD", buildMod(wide)});
    return songs;
}

} // namespace

TEST(ModHostileSongs, LoadAndRenderWithinBounds) {
    for (const Hostile& h : hostileSongs()) {
        TestContext c;
        ASSERT_EQ(MOD__Load(c.ctx, h.image.data(), int(h.image.size())), -1) << h.what;
        renderOneSecond(c.ctx, h.what);
    }
}
