// SPDX-License-Identifier: MIT
#include "ModImageBuilder.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns layout specs into XM and MOD file images by appending fields in file order to one growing
// byte vector, XM words low byte first and MOD words high byte first. Callers prepare cells and
// sample data with packCells, modCell and the delta encoders, put them in a spec, then call
// buildXm or buildMod. Counts and lengths left at -1 come from the lists; a set value goes into
// the header as given, so an image can disagree with its own contents.
void put8(Bytes& b, uint8_t v) {
    b.push_back(v);
}
void putLe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void putLe32(Bytes& b, uint32_t v) {
    putLe16(b, uint16_t(v));
    putLe16(b, uint16_t(v >> 16));
}
void putBe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// Longer text is cut at width and then has no terminating zero.
void putText(Bytes& b, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}
void padTo(Bytes& b, size_t size) {
    if (b.size() < size) b.resize(size, 0);
}

// Writes 12 slots, 48 bytes, whatever the list holds: unused slots are zero and points past the
// twelfth are dropped.
void putEnvelopePoints(Bytes& b, const XmEnvelopeSpec& env) {
    for (size_t i = 0; i < 12; ++i) {
        const ModEnvPoint p = i < env.points.size() ? env.points[i] : ModEnvPoint{0, 0};
        putLe16(b, p.x);
        putLe16(b, p.y);
    }
}

// An explicit 0 is kept; only a negative value means unset.
int countOr(int value, size_t fallback) {
    return value >= 0 ? value : int(fallback);
}

void putXmInstrument(Bytes& b, const XmInstrumentSpec& ins) {
    const size_t start = b.size();
    const int numSamples = countOr(ins.numSamples, ins.samples.size());
    // 29 = 4 + 22 + 1 + 2, the fields up to the sample count. With a 96-note keymap the longer
    // form's fields end at 243, and padding brings it to 263.
    const int64_t headerSize = ins.headerSize >= 0 ? ins.headerSize : (numSamples ? 263 : 29);
    putLe32(b, uint32_t(headerSize));
    putText(b, ins.name, 22);
    put8(b, 0);
    putLe16(b, uint16_t(numSamples));
    // A count of 0 ends the instrument here, so entries in the samples list are not written.
    if (numSamples == 0) {
        padTo(b, start + size_t(headerSize));
        return;
    }
    putLe32(b, ins.sampleHeaderSize);
    b.insert(b.end(), ins.keymap, ins.keymap + MOD_NOTES);
    putEnvelopePoints(b, ins.vol);
    putEnvelopePoints(b, ins.pan);
    put8(b, uint8_t(countOr(ins.vol.numPoints, ins.vol.points.size())));
    put8(b, uint8_t(countOr(ins.pan.numPoints, ins.pan.points.size())));
    for (uint8_t v : {ins.vol.sustain, ins.vol.loopStart, ins.vol.loopEnd, ins.pan.sustain,
                      ins.pan.loopStart, ins.pan.loopEnd, ins.vol.flags, ins.pan.flags, ins.avType,
                      ins.avSweep, ins.avDepth, ins.avRate})
        put8(b, v);
    putLe16(b, ins.fadeout);
    putLe16(b, 0);
    padTo(b, start + size_t(headerSize));
    // A header size smaller than the fields cuts them off, so the sample headers start exactly
    // where the size says.
    b.resize(start + size_t(headerSize));

    for (const XmSampleSpec& s : ins.samples) {
        const size_t at = b.size();
        putLe32(b, uint32_t(s.length >= 0 ? s.length : int64_t(s.stored.size())));
        putLe32(b, s.loopStart);
        putLe32(b, s.loopLength);
        put8(b, s.volume);
        put8(b, uint8_t(s.finetune));
        put8(b, s.type);
        put8(b, s.pan);
        put8(b, uint8_t(s.relNote));
        put8(b, 0);
        putText(b, s.name, 22);
        padTo(b, at + ins.sampleHeaderSize);
        b.resize(at + ins.sampleHeaderSize);
    }
    // Data follows the last sample header, in header order, and is written whole whatever length
    // was declared.
    for (const XmSampleSpec& s : ins.samples) b.insert(b.end(), s.stored.begin(), s.stored.end());
}

} // namespace

Bytes buildXm(const XmSpec& layout) {
    Bytes b;
    putText(b, "Extended Module: ", 17);
    putText(b, layout.name, 20);
    put8(b, 0x1A);
    putText(b, "builder", 20);
    putLe16(b, layout.version);
    // The size counts from this field, at offset 60: 4 + 8 words of 2 + 256 orders = 276, which
    // puts the first pattern at 336.
    putLe32(b, 276);
    putLe16(b, uint16_t(countOr(layout.songLength, layout.orders.size())));
    putLe16(b, layout.restart);
    putLe16(b, layout.channels);
    putLe16(b, uint16_t(countOr(layout.numPatterns, layout.patterns.size())));
    putLe16(b, uint16_t(countOr(layout.numInstruments, layout.instruments.size())));
    putLe16(b, layout.flags);
    putLe16(b, layout.speed);
    putLe16(b, layout.tempo);
    for (size_t i = 0; i < 256; ++i) put8(b, i < layout.orders.size() ? layout.orders[i] : 0);

    for (const XmPatternSpec& p : layout.patterns) {
        putLe32(b, 9);
        put8(b, 0);
        putLe16(b, p.rows);
        putLe16(b, uint16_t(countOr(p.packedSize, p.packed.size())));
        b.insert(b.end(), p.packed.begin(), p.packed.end());
    }
    for (const XmInstrumentSpec& ins : layout.instruments) putXmInstrument(b, ins);
    return b;
}

Bytes packCells(const std::vector<ModCell>& cells) {
    Bytes b;
    for (const ModCell& c : cells) {
        const uint8_t f[5] = {c.note, c.instrument, c.volCmd, c.effect, c.param};
        // Bit 7 of the first byte marks the mask form, so a note of 0x80 or more cannot start a
        // full cell.
        if (f[0] && f[1] && f[2] && f[3] && f[4] && f[0] < 0x80) {
            b.insert(b.end(), f, f + 5);
            continue;
        }
        uint8_t mask = 0x80;
        // Bit i announces field i: {0, 2, 0, 0x0F, 0x03} becomes 0x9A, 2, 0x0F, 3, and an empty
        // cell is the single byte 0x80.
        for (int i = 0; i < 5; ++i)
            if (f[i]) mask |= uint8_t(1 << i);
        b.push_back(mask);
        for (int i = 0; i < 5; ++i)
            if (f[i]) b.push_back(f[i]);
    }
    return b;
}

Bytes deltaEncode8(const std::vector<int8_t>& frames) {
    Bytes b;
    int8_t last = 0;
    for (int8_t f : frames) {
        // Differences wrap modulo 256: 100 to -100 is -200, stored as 56, and a decoder's 100 + 56
        // wraps back to -100.
        b.push_back(uint8_t(f - last));
        last = f;
    }
    return b;
}

Bytes deltaEncode16(const std::vector<int16_t>& frames) {
    Bytes b;
    int16_t last = 0;
    for (int16_t f : frames) {
        putLe16(b, uint16_t(f - last));
        last = f;
    }
    return b;
}

Bytes buildMod(const ModSpec& layout) {
    Bytes b;
    putText(b, layout.name, 20);
    for (int i = 0; i < layout.sampleHeaders; ++i) {
        const ModSampleSpec s =
            i < int(layout.samples.size()) ? layout.samples[i] : ModSampleSpec{};
        putText(b, s.name, 22);
        putBe16(b, uint16_t(s.lengthWords >= 0 ? s.lengthWords : int(s.data.size() / 2)));
        put8(b, s.finetune);
        put8(b, s.volume);
        putBe16(b, s.loopStartWords);
        putBe16(b, s.loopLengthWords);
    }
    put8(b, layout.songLength);
    put8(b, 127);
    for (size_t i = 0; i < 128; ++i) put8(b, i < layout.orders.size() ? layout.orders[i] : 0);
    putText(b, layout.signature, 4);
    const size_t patternBytes = size_t(64) * layout.channels * 4;
    for (const Bytes& p : layout.patterns) {
        const size_t at = b.size();
        b.insert(b.end(), p.begin(), p.end());
        padTo(b, at + patternBytes);
        // Every pattern takes exactly 64 rows, so the next one and the sample data stay at
        // computable offsets.
        b.resize(at + patternBytes);
    }
    for (const ModSampleSpec& s : layout.samples)
        for (int8_t f : s.data) b.push_back(uint8_t(f));
    // 15-sample files are recognised by what lies at offset 1080, even though
    // that is inside their pattern data.
    padTo(b, 1084);
    // With 31 headers this rewrites the signature in place, as 20 + 31 * 30 + 130 = 1080. With 15
    // it was first written at 600, and this overwrites four bytes of pattern data.
    std::memcpy(&b[1080], layout.signature.data(), std::min<size_t>(4, layout.signature.size()));
    return b;
}

// The instrument is split over two high nibbles and the period keeps 12 bits: modCell(17, 2000,
// 0xE, 0x61) gives 17 D0 1E 61 in hex.
Bytes modCell(int instrument, int period, int effect, int param) {
    return Bytes{uint8_t((instrument & 0xF0) | ((period >> 8) & 0x0F)), uint8_t(period),
                 uint8_t(((instrument & 0x0F) << 4) | (effect & 0x0F)), uint8_t(param)};
}
