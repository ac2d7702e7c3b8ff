// SPDX-License-Identifier: MIT
// Writes the fuzzer's starting corpus into a folder: small XM and MOD images
// that reach every part of the loaders and, when played, every volume-column
// command, every effect number, envelopes, auto-vibrato and each sample kind.
//
//   modfuzz_seeds OUTPUT_DIR
#include "ModImageBuilder.h"

#include <cstdio>
#include <string>

namespace {

// The file is closed before ok is looked at, so a short write still closes it, and an error that
// shows only when fclose flushes counts as a failure.
bool writeFile(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// A rising ramp from -128 in steps of 256 / n: for n = 64 the step is 4 and the last value 63 * 4
// - 128 = 124.
std::vector<int8_t> saw8(int n) {
    std::vector<int8_t> f(size_t(n), 0);
    for (int i = 0; i < n; ++i) f[size_t(i)] = int8_t(i * 256 / n - 128);
    return f;
}

// The same ramp over the 16-bit range; n = 64 ends at 64512 - 32768 = 31744. The product i * 65536
// is an int, so n must not exceed 32768.
std::vector<int16_t> saw16(int n) {
    std::vector<int16_t> f(size_t(n), 0);
    for (int i = 0; i < n; ++i) f[size_t(i)] = int16_t(i * 65536 / n - 32768);
    return f;
}

// Rows that walk through every effect number and every volume-column range on
// a few channels, with notes, key offs and instruments mixed in.
std::vector<ModCell> effectRows(int channels, int rows, int instruments) {
    // Every field is derived from the running cell number e, so the output is the same on each
    // run. The instruments argument is a divisor and must not be 0.
    std::vector<ModCell> cells;
    int e = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < channels; ++c, ++e) {
            ModCell cell{};
            if (e % 3 == 0) cell.note = uint8_t(1 + (e * 7) % 96);
            // Comes after the note line because it overrides it: e = 27 meets both conditions and
            // ends up as key off (97), not a note.
            if (e % 11 == 5) cell.note = 97;
            if (e % 2 == 0) cell.instrument = uint8_t(1 + e % instruments);
            // Gives 0 or a value from 0x10 to 0xFF; e = 1 gives 0x1D.
            cell.volCmd = uint8_t(e % 5 == 0 ? 0 : 0x10 + (e * 13) % 0xF0);
            // 36 cells make one full cycle of effects, so a pattern needs at least that many; the
            // smallest one built here has 4 * 16 = 64.
            cell.effect = uint8_t(e % 36);
            cell.param = uint8_t((e * 37) & 0xFF);
            cells.push_back(cell);
        }
    }
    return cells;
}

Bytes richXm(bool linear) {
    XmSpec layout;
    layout.channels = 4;
    layout.flags = linear ? 1 : 0;
    layout.orders = {0, 1, 0, 2};
    layout.restart = 1;
    layout.patterns = {XmPatternSpec{32, packCells(effectRows(4, 32, 3))},
                       XmPatternSpec{16, packCells(effectRows(4, 16, 3))}, XmPatternSpec{8, {}}};

    XmInstrumentSpec enveloped;
    XmSampleSpec pingPong16;
    pingPong16.stored = deltaEncode16(saw16(64));
    pingPong16.type = 16 | 2;
    pingPong16.loopStart = 32;
    pingPong16.loopLength = 64;
    pingPong16.relNote = 12;
    XmSampleSpec plain8;
    plain8.stored = deltaEncode8(saw8(48));
    plain8.finetune = -40;
    // Even keys get sample 0 (pingPong16) and odd keys sample 1 (plain8), so the order of the
    // samples list below matters.
    for (int n = 0; n < MOD_NOTES; ++n) enveloped.keymap[n] = uint8_t(n % 2);
    enveloped.samples = {pingPong16, plain8};
    enveloped.vol.points = {{0, 64}, {10, 20}, {20, 50}, {40, 0}};
    // Sustain and loop ends are indexes into points, not ticks: 1 and 2 mean the points at ticks
    // 10 and 20.
    enveloped.vol.sustain = 1;
    enveloped.vol.loopStart = 1;
    enveloped.vol.loopEnd = 2;
    enveloped.vol.flags = MOD_ENV_ON | MOD_ENV_SUSTAIN | MOD_ENV_LOOP;
    enveloped.pan.points = {{0, 0}, {8, 64}, {16, 32}};
    enveloped.pan.flags = MOD_ENV_ON | MOD_ENV_LOOP;
    enveloped.pan.loopEnd = 2;
    enveloped.fadeout = 0x800;
    enveloped.avType = 4;
    enveloped.avSweep = 8;
    enveloped.avDepth = 6;
    enveloped.avRate = 20;

    XmInstrumentSpec looped;
    XmSampleSpec forward8;
    forward8.stored = deltaEncode8(saw8(32));
    forward8.type = 1;
    forward8.loopStart = 8;
    forward8.loopLength = 16;
    forward8.pan = 20;
    looped.samples = {forward8};
    looped.avType = 1;
    looped.avDepth = 3;
    looped.avRate = 9;

    // The third instrument keeps its defaults, yet cells select it, because effectRows was told
    // there are 3.
    layout.instruments = {enveloped, looped, XmInstrumentSpec{}};
    return buildXm(layout);
}

Bytes richMod(const std::string& signature, int channels, int sampleHeaders) {
    ModSpec layout;
    layout.signature = signature;
    layout.channels = channels;
    layout.sampleHeaders = sampleHeaders;
    layout.songLength = 3;
    layout.orders = {0, 1, 0, 1};
    ModSampleSpec looped;
    looped.data = saw8(64);
    looped.loopStartWords = 8;
    looped.loopLengthWords = 16;
    looped.finetune = 0x0C;
    ModSampleSpec once;
    once.data = saw8(32);
    once.volume = 48;
    layout.samples = {looped, once};
    for (int p = 0; p < 2; ++p) {
        Bytes pattern;
        for (int i = 0; i < 64 * channels; ++i) {
            // The shift of 7 makes the two patterns differ. For example, e = 6 gives sample 1 with
            // period 113 + 318 = 431, while e = 3 gives sample 2 with period 0.
            const int e = i + p * 7;
            const Bytes cell = modCell(e % 3 == 0 ? 1 + e % 2 : 0, e % 2 ? 0 : 113 + (e * 53) % 800,
                                       e % 16, (e * 29) & 0xFF);
            pattern.insert(pattern.end(), cell.begin(), cell.end());
        }
        layout.patterns.push_back(pattern);
    }
    // Left in place, it would be pattern 0 and push the built ones to 1 and 2, out of step with
    // the orders above.
    layout.patterns.erase(layout.patterns.begin()); // the default empty pattern
    return buildMod(layout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: modfuzz_seeds OUTPUT_DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    XmSpec minimal;
    XmSampleSpec tiny;
    // The step from 100 to -100 is -200, more than a signed byte holds, so this tiny sample also
    // exercises delta wrap-around.
    tiny.stored = deltaEncode8({0, 100, -100, 0});
    minimal.instruments[0].samples = {tiny};
    minimal.patterns = {XmPatternSpec{4, packCells({{49, 1, 0, 0, 0}})}};
    // "flt8.mod" stores its 8-channel pattern as the two 4-channel halves.
    const struct {
        const char* name;
        Bytes image;
    } seeds[] = {
        {"minimal.xm", buildXm(minimal)},     {"rich_linear.xm", richXm(true)},
        {"rich_amiga.xm", richXm(false)},     {"mk.mod", richMod("M.K.", 4, 31)},
        {"8chn.mod", richMod("8CHN", 8, 31)}, {"nt.mod", richMod("N.T.", 4, 15)},
        {"1chn.mod", richMod("TDZ1", 1, 31)}, {"flt8.mod", richMod("FLT8", 4, 31)},
    };
    // The folder must exist already, as fopen creates none. The first failure ends the run and
    // leaves the earlier seeds in place.
    for (const auto& s : seeds) {
        if (!writeFile(dir + "/" + s.name, s.image)) {
            std::fprintf(stderr, "modfuzz_seeds: cannot write %s/%s\n", dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
