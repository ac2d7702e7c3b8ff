// SPDX-License-Identifier: MIT
// XM loader: fills the song model from an XM file image. Called by MOD__Load
// (and directly by tests). Every read goes through ModReader; any check that
// fails clears the context and the load returns 0.
//
// Choices for damaged files:
// - Packed pattern data is unpacked only into the pattern's own cells and
//   only from its own packed bytes: groups beyond the last cell are ignored,
//   and a group cut short by the end of the packed data keeps the fields that
//   are present (the rest stay 0). Such a pattern is clipped, not rejected.
// - A sample header needs its 40 bytes in the image; a file that ends inside
//   one is rejected, like one whose sample data is cut short.
// - A sample length that cannot fit in what is left of the image is rejected
//   when its header is read, before any buffer is allocated for it (its data
//   would fail the later check anyway).
// - A default speed or tempo of 0 is raised to 1, so the tick arithmetic never
//   divides by zero; the song still loads.
#include "sound/modplayer/ModLoad.h"
#include "sound/modplayer/ModSamplePrep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMinHeaderBytes = 60;
constexpr int kFullHeaderBytes = 336;
constexpr int kPatternHeaderBytes = 9;
constexpr int kInstrumentStartBytes = 29;
constexpr int kInstrumentFullBytes = 243;
constexpr int kSampleHeaderBytes = 40;

bool readHeader(ModContext* ctx, ModReader& in) {
    if (in.size() < kMinHeaderBytes) return false;
    in.text(ctx->idText, 17);
    in.text(ctx->songName, 20);
    ctx->eofMark = in.u8();
    in.text(ctx->trackerName, 20);
    ctx->version = in.le16();
    if (std::memcmp(ctx->idText, "Extended Module:", 16) != 0 || ctx->eofMark != 0x1A ||
        ctx->version < 0x0103 || in.size() < kFullHeaderBytes)
        return false;

    const uint32_t headerSize = in.le32();
    ctx->headerSize = static_cast<int>(headerSize);
    ctx->songLength = in.le16();
    ctx->restart = in.le16();
    ctx->numChannels = in.le16();
    ctx->numPatterns = in.le16();
    ctx->numInstruments = in.le16();
    ctx->flags = in.le16();
    ctx->initSpeed = std::max<int>(in.le16(), 1);
    ctx->initTempo = std::max<int>(in.le16(), 1);
    in.bytes(ctx->orders, MOD_MAX_ORDERS);
    if (ctx->songLength < 1 || ctx->songLength > MOD_MAX_ORDERS || ctx->numChannels < 1 ||
        ctx->numChannels > MOD_MAX_CHANNELS || ctx->numPatterns < 1 ||
        ctx->numPatterns > MOD_MAX_PATTERNS || ctx->numInstruments < 1 ||
        ctx->numInstruments > MOD_MAX_INSTRUMENTS)
        return false;
    // The header size counts from its own field, at offset 60.
    in.seek(kMinHeaderBytes + int64_t(headerSize));
    return in.ok();
}

// Unpacks one pattern's packed bytes into its cells (see the file comment for
// what a damaged pattern gives).
void unpackPattern(const uint8_t* packed, int packedSize, ModCell* cells, int cellCount) {
    int at = 0;
    auto next = [&]() -> uint8_t { return at < packedSize ? packed[at++] : 0; };
    for (int c = 0; c < cellCount && at < packedSize; ++c) {
        uint8_t field[5] = {};
        const uint8_t b = next();
        if (b & 0x80) {
            for (int i = 0; i < 5; ++i)
                if (b & (1 << i)) field[i] = next();
        } else {
            field[0] = b;
            for (int i = 1; i < 5; ++i) field[i] = next();
        }
        cells[c] = ModCell{field[0], field[1], field[2], field[3], field[4]};
    }
}

bool readPatterns(ModContext* ctx, ModReader& in) {
    int64_t cellsHeld = 0;
    for (int p = 0; p < ctx->numPatterns; ++p) {
        ModPattern* pattern = modplayer::allocZeroed<ModPattern>();
        if (!pattern) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
        ctx->patterns[p] = pattern;
        if (!in.has(kPatternHeaderBytes)) return false;
        pattern->headerLength = in.le32();
        pattern->packing = in.u8();
        pattern->rows = in.le16();
        pattern->packedSize = in.le16();
        if (pattern->rows == 0) return false;
        if (!in.has(pattern->packedSize)) return false;
        // Without packed data every cell is empty: no cells are held, and
        // playback reads the rows as empty ones.
        if (pattern->packedSize == 0) continue;

        const int64_t cellCount = int64_t(pattern->rows) * ctx->numChannels;
        cellsHeld += cellCount;
        if (cellsHeld > MOD_MAX_PATTERN_CELLS) return modplayer::failLoad(ctx, MOD_LOAD_TOO_LARGE);
        pattern->cells = static_cast<ModCell*>(std::calloc(size_t(cellCount), sizeof(ModCell)));
        if (!pattern->cells) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
        unpackPattern(in.take(pattern->packedSize), pattern->packedSize, pattern->cells,
                      int(cellCount));
    }
    return true;
}

void readInstrumentHeader(ModInstrument* inst, ModReader& in) {
    inst->sampleHeaderSize = static_cast<int>(in.le32());
    in.bytes(inst->keymap, MOD_NOTES);
    for (ModEnvPoint& pt : inst->volPoints) pt = ModEnvPoint{in.le16(), in.le16()};
    for (ModEnvPoint& pt : inst->panPoints) pt = ModEnvPoint{in.le16(), in.le16()};
    inst->numVolPoints = std::min<int>(in.u8(), MOD_ENV_POINTS);
    inst->numPanPoints = std::min<int>(in.u8(), MOD_ENV_POINTS);
    int* pointNumbers[] = {&inst->volSustain, &inst->volLoopStart, &inst->volLoopEnd,
                           &inst->panSustain, &inst->panLoopStart, &inst->panLoopEnd};
    for (int* number : pointNumbers) *number = std::min<int>(in.u8(), MOD_ENV_POINTS - 1);
    inst->volFlags = in.u8();
    inst->panFlags = in.u8();
    inst->avType = in.u8();
    inst->avSweep = in.u8();
    inst->avDepth = in.u8();
    inst->avRate = in.u8();
    inst->fadeout = in.le16();
    inst->reserved = in.le16();

    modplayer::buildEnvelope(inst->volPoints, inst->numVolPoints, inst->volSustain,
                             inst->volLoopStart, inst->volLoopEnd, inst->volFlags, inst->volTable);
    modplayer::buildEnvelope(inst->panPoints, inst->numPanPoints, inst->panSustain,
                             inst->panLoopStart, inst->panLoopEnd, inst->panFlags, inst->panTable);
}

bool readSampleHeader(ModContext* ctx, ModSample* s, uint32_t headerSize, ModReader& in) {
    const int64_t start = in.pos();
    if (!in.has(kSampleHeaderBytes)) return false;
    const uint32_t length = in.le32();
    const uint32_t loopStart = in.le32();
    const uint32_t loopLength = in.le32();
    s->defVolume = in.u8();
    s->finetune = in.s8();
    s->fileType = in.u8();
    s->defPan = in.u8();
    s->relNote = in.s8();
    s->packType = in.u8();
    in.text(s->smpName, 22);
    in.seek(start + headerSize);

    // The data follows the headers, so it can never be longer than this.
    if (length > uint64_t(in.size() - start)) return false;
    s->length = static_cast<int>(length);
    if (length == 0 || loopLength == 0 || !(s->fileType & 3)) {
        // Loop fields mean nothing without a loop; keeping them 0 keeps
        // every later use of them in range.
        s->fileType &= ~3;
        s->loopStart = s->loopLength = 0;
    } else {
        if (uint64_t(loopStart) + loopLength > length) return false;
        s->loopStart = static_cast<int>(loopStart);
        s->loopLength = static_cast<int>(loopLength);
    }

    const size_t mirror = (s->fileType & 2) ? size_t(s->loopLength) : 0;
    if (s->length + mirror == 0) return true;
    // A ping-pong loop is stored twice over; frame counts stay within int.
    if (s->length + mirror > size_t(INT32_MAX)) return modplayer::failLoad(ctx, MOD_LOAD_TOO_LARGE);
    s->data = std::malloc(size_t(s->length) + mirror + modplayer::kSampleGuardBytes);
    return s->data != nullptr || modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
}

bool readInstrument(ModContext* ctx, int index, ModReader& in) {
    ModInstrument* inst = modplayer::allocZeroed<ModInstrument>();
    if (!inst) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
    ctx->instruments[index] = inst;

    const int64_t start = in.pos();
    if (!in.has(kInstrumentStartBytes)) return false;
    inst->headerSize = in.le32();
    in.text(inst->instName, 22);
    inst->instType = in.u8();
    inst->numSamples = in.le16();
    if (inst->numSamples > MOD_MAX_SAMPLES) return false;
    if (inst->numSamples == 0) {
        in.seek(start + inst->headerSize);
        return true;
    }
    in.seek(start);
    if (!in.has(kInstrumentFullBytes)) return false;
    in.skip(kInstrumentStartBytes);
    readInstrumentHeader(inst, in);
    in.seek(start + inst->headerSize);

    ModSample** samples = ctx->samples[index];
    for (int s = 0; s < inst->numSamples; ++s) {
        samples[s] = modplayer::allocZeroed<ModSample>();
        if (!samples[s]) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
        if (!readSampleHeader(ctx, samples[s], uint32_t(inst->sampleHeaderSize), in)) return false;
    }
    for (int s = 0; s < inst->numSamples; ++s) {
        ModSample* sample = samples[s];
        if (!sample->data) continue;
        const uint8_t* stored = in.take(sample->length);
        if (!stored) return false;
        std::memcpy(sample->data, stored, size_t(sample->length));
        modplayer::prepareSample(*sample, true);
    }
    for (int n = 0; n < MOD_NOTES; ++n)
        inst->noteSample[n] =
            inst->keymap[n] < MOD_MAX_SAMPLES ? samples[inst->keymap[n]] : nullptr;
    return true;
}

bool loadXM(ModContext* ctx, ModReader& in) {
    if (!readHeader(ctx, in) || !readPatterns(ctx, in)) return false;
    for (int i = 0; i < ctx->numInstruments; ++i)
        if (!readInstrument(ctx, i, in)) return false;
    return true;
}

} // namespace

int MOD__LoadXM(ModContext* ctx, const void* image, int size) {
    return modplayer::runLoader(ctx, image, size, loadXM);
}
