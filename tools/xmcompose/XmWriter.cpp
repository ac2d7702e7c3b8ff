// SPDX-License-Identifier: MIT
#include "XmWriter.h"

#include <algorithm>
#include <string>

namespace {

// Header sizes as the common trackers write them. Readers skip by these
// sizes, so the instrument header carries the standard 20 reserved bytes at
// its end.
constexpr uint32_t kSongHeaderSize = 276;
// Length field 4, packing type 1, row count 2 and packed size 2; the cell data is not included.
constexpr uint32_t kPatternHeaderSize = 9;
// Counted from the instrument's own size field. The fields written take 241 bytes and padding
// supplies the other 22.
constexpr uint32_t kInstrumentHeaderSize = 263;
// Size field 4, name 22, type 1 and sample count 2, which is where writeInstrument stops when
// there are no samples.
constexpr uint32_t kEmptyInstrumentHeaderSize = 29;
// Three 4-byte lengths, six single bytes and a 22-byte name.
constexpr uint32_t kSampleHeaderSize = 40;

// Grows a byte vector and writes numbers low byte first, as XM requires: u16(0x0104) appends 04,
// then 01. Higher bits that do not fit the field are dropped.
class ByteSink {
  public:
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Fixed-width text field, zero-padded; longer text is cut.
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    // Zero-fills until `size` bytes have been written since `from`; it does nothing when that
    // length is already reached.
    void pad(size_t from, size_t size) {
        while (bytes.size() < from + size) u8(0);
    }
    std::vector<uint8_t> bytes;
};

void check(bool ok, const std::string& what) {
    if (!ok) throw XmWriteError(what);
}

// Standard XM packing: a cell with every field present is stored as its five
// bytes (its note byte is below 0x80); otherwise a flag byte with bit 7 set
// and one bit per present field, followed by those fields.
void packCell(ByteSink& out, const XmCell& c) {
    // Bit i of the flag byte stands for field i, so this order is part of the file format.
    uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    uint8_t mask = 0;
    // Presence means non-zero. Note 49 with instrument 1 packs to 0x83, 49, 1. Effect 0 with
    // parameter 0x37 sets just the parameter bit and packs to 0x90, 0x37; the effect number reads
    // back as 0.
    for (int i = 0; i < 5; ++i)
        if (fields[i]) mask |= static_cast<uint8_t>(1 << i);
    if (mask == 0x1F) {
        for (uint8_t f : fields) out.u8(f);
        return;
    }
    out.u8(0x80u | mask);
    for (int i = 0; i < 5; ++i)
        if (fields[i]) out.u8(fields[i]);
}

void writePattern(ByteSink& out, const XmPattern& p, int channels) {
    check(p.rows >= 1 && p.rows <= 256, "a pattern must have 1..256 rows");
    check(p.cells.size() == static_cast<size_t>(p.rows * channels), "pattern cell count");
    // Cells go into their own buffer because the header before them must state the packed size.
    // That size is a 16-bit field, and 256 full rows of 64 channels would need 81920 bytes, hence
    // the check below.
    ByteSink packed;
    // If a single cell is filled, all cells are packed, with empty ones taking one 0x80 byte each,
    // because a reader finds a cell by counting.
    if (std::any_of(p.cells.begin(), p.cells.end(), [](const XmCell& c) { return c != XmCell{}; }))
        for (const XmCell& c : p.cells) packCell(packed, c);
    // An all-empty pattern is stored without data, as trackers do.
    check(packed.bytes.size() <= 0xFFFF, "a pattern packs to more than 65535 bytes");
    out.u32(kPatternHeaderSize);
    out.u8(0); // packing type
    out.u16(static_cast<uint32_t>(p.rows));
    out.u16(static_cast<uint32_t>(packed.bytes.size()));
    out.bytes.insert(out.bytes.end(), packed.bytes.begin(), packed.bytes.end());
}

uint32_t sampleBytes(const XmSample& s, uint32_t frames) {
    return frames * (s.sixteenBit ? 2 : 1);
}

// The module counts in frames and the file in bytes, so lengths and loop points double for 16-bit
// samples: 1349 frames become 2698 bytes.
void writeSampleHeader(ByteSink& out, const XmSample& s) {
    uint32_t frames = static_cast<uint32_t>(s.frames.size());
    // A loop of zero length is written as no loop, with start, length and type all 0.
    bool looped = s.loop != XmLoop::None && s.loopLength > 0;
    if (looped) check(s.loopStart + s.loopLength <= frames, "sample loop ends past the sample");
    out.u32(sampleBytes(s, frames));
    out.u32(looped ? sampleBytes(s, s.loopStart) : 0);
    out.u32(looped ? sampleBytes(s, s.loopLength) : 0);
    out.u8(std::min<uint32_t>(s.volume, 64));
    out.u8(static_cast<uint8_t>(s.finetune));
    // The low bits hold the loop type and 0x10 marks 16-bit data, so a 16-bit ping-pong sample
    // gets 0x12.
    out.u8((looped ? static_cast<uint8_t>(s.loop) : 0) | (s.sixteenBit ? 0x10 : 0));
    out.u8(s.panning);
    out.u8(static_cast<uint8_t>(s.relativeNote));
    out.u8(0); // reserved
    out.text(s.name, 22);
}

// Sample data is stored as differences between neighbouring values, which
// the reader sums back up (wrapping at the value's width).
void writeSampleData(ByteSink& out, const XmSample& s) {
    // Starting from 0 stores the first value as itself. In 8-bit data, 100 followed by -100
    // differs by -200, stored as 56; the reader's 100 + 56 wraps back to -100.
    int32_t previous = 0;
    for (int16_t f : s.frames) {
        int32_t v = s.sixteenBit ? f : std::clamp<int32_t>(f, -128, 127);
        if (s.sixteenBit)
            out.u16(static_cast<uint16_t>(v - previous));
        else
            out.u8(static_cast<uint8_t>(v - previous));
        previous = v;
    }
}

void writeInstrument(ByteSink& out, const XmInstrument& inst) {
    check(inst.samples.size() <= 16, "an instrument has more than 16 samples");
    check(inst.volumeEnvelope.size() <= 12, "a volume envelope has more than 12 points");
    size_t start = out.bytes.size();
    bool empty = inst.samples.empty();
    out.u32(empty ? kEmptyInstrumentHeaderSize : kInstrumentHeaderSize);
    out.text(inst.name, 22);
    out.u8(0); // instrument type
    out.u16(static_cast<uint32_t>(inst.samples.size()));
    // The short header size written above promises nothing more, so writing must stop here.
    if (empty) return;
    out.u32(kSampleHeaderSize);
    for (uint8_t k : inst.keymap) out.u8(k);
    // The file has room for exactly 12 points. Unused slots are zero, and the point count written
    // further down tells how many are real.
    for (size_t i = 0; i < 12; ++i) {
        XmEnvelopePoint p =
            i < inst.volumeEnvelope.size() ? inst.volumeEnvelope[i] : XmEnvelopePoint{};
        out.u16(p.tick);
        out.u16(p.value);
    }
    for (size_t i = 0; i < 12; ++i) out.u32(0); // panning envelope points: unused
    out.u8(static_cast<uint32_t>(inst.volumeEnvelope.size()));
    out.u8(0); // panning points
    out.u8(inst.sustainPoint);
    out.u8(inst.loopStartPoint);
    out.u8(inst.loopEndPoint);
    out.u8(0); // panning sustain, loop start, loop end
    out.u8(0);
    out.u8(0);
    out.u8(inst.volumeFlags);
    out.u8(0); // panning envelope off
    out.u8(inst.vibratoType);
    out.u8(inst.vibratoSweep);
    out.u8(inst.vibratoDepth);
    out.u8(inst.vibratoRate);
    out.u16(inst.fadeout);
    out.pad(start, kInstrumentHeaderSize);
    // All headers come before all data, in the same sample order, because a reader needs the
    // lengths in the headers to divide the data that follows.
    for (const XmSample& s : inst.samples) writeSampleHeader(out, s);
    for (const XmSample& s : inst.samples) writeSampleData(out, s);
}

} // namespace

// Checks the module's totals first, then writes header, patterns and instruments in file order.
// Later checks may still throw midway, but the bytes are returned just at the end, so a caller
// does not receive a partial file.
std::vector<uint8_t> writeXm(const XmModule& m) {
    check(m.channels >= 1 && m.channels <= 64, "channels must be 1..64");
    check(!m.orders.empty() && m.orders.size() <= 256, "the order list must hold 1..256 entries");
    check(!m.patterns.empty() && m.patterns.size() <= 256, "patterns must number 1..256");
    check(!m.instruments.empty() && m.instruments.size() <= 128, "instruments must number 1..128");
    check(m.speed >= 1 && m.speed <= 31 && m.tempo >= 32 && m.tempo <= 255, "speed or tempo");
    check(m.restart >= 0 && static_cast<size_t>(m.restart) < m.orders.size(), "restart position");
    // Orders are indices into the pattern list, so an entry equal to the pattern count is already
    // too high.
    for (uint8_t o : m.orders) check(o < m.patterns.size(), "an order names a missing pattern");

    ByteSink out;
    out.text("Extended Module: ", 17);
    out.text(m.name, 20);
    out.u8(0x1A);
    out.text("qb xmcompose", 20);
    out.u16(0x0104);
    // This size counts from its own field: 4 bytes, eight 16-bit values and the 256-byte order
    // table make 276.
    out.u32(kSongHeaderSize);
    out.u16(static_cast<uint32_t>(m.orders.size()));
    out.u16(static_cast<uint32_t>(m.restart));
    out.u16(static_cast<uint32_t>(m.channels));
    out.u16(static_cast<uint32_t>(m.patterns.size()));
    out.u16(static_cast<uint32_t>(m.instruments.size()));
    out.u16(m.linearFrequencies ? 1 : 0);
    out.u16(static_cast<uint32_t>(m.speed));
    out.u16(static_cast<uint32_t>(m.tempo));
    // The order table has a fixed 256 bytes; the order count written above says how many of them
    // are used.
    for (size_t i = 0; i < 256; ++i) out.u8(i < m.orders.size() ? m.orders[i] : 0);
    for (const XmPattern& p : m.patterns) writePattern(out, p, m.channels);
    for (const XmInstrument& inst : m.instruments) writeInstrument(out, inst);
    return out.bytes;
}
