// SPDX-License-Identifier: MIT
// MOD loader (the ProTracker family, 1 to 32 channels): fills the song model
// from a MOD file image. Called by MOD__Load once the XM loader has rejected
// the image. Each sample gets an instrument of its own; the stored Amiga
// periods become note numbers; every cell naming an instrument also carries
// that sample's default volume as a volume-column command, because a MOD
// note with an instrument always resets the volume. Every read goes through
// ModReader; any failed check clears the context and the load returns 0.
#include "sound/modplayer/ModLoad.h"
#include "sound/modplayer/ModSamplePrep.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kSignatureOffset = 1080;
constexpr int kMinImageBytes = 1084;
constexpr int kRows = 64;
constexpr int kOrderEntries = 128;

struct Layout {
    int channels;
    int sampleHeaders;
    bool halves = false; // "FLT8": each pattern stored as two 4-channel halves
};

// Which signatures mean how many channels and sample headers; first match
// wins.
bool matchSignature(const uint8_t* sig, Layout& layout) {
    auto is = [&](const char* text) { return std::memcmp(sig, text, 4) == 0; };
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    for (const char* s : {"M.K.", "M!K!", "M&K!", "FLT4"})
        if (is(s)) return layout = {4, 31}, true;
    // The 8-channel tracker that writes "FLT8" stores each pattern as a pair
    // of 4-channel patterns (channels 0-3, then 4-7) and numbers the pairs
    // by their first half in the order list: 0, 2, 4, ...
    if (is("FLT8")) return layout = {8, 31, true}, true;
    if (is("N.T.")) return layout = {4, 15}, true;
    if (is("CD81") || is("OKTA")) return layout = {8, 31}, true;
    if (std::memcmp(sig, "TDZ", 3) == 0 && sig[3] >= '1' && sig[3] <= '9')
        return layout = {sig[3] - '0', 31}, true;
    if (sig[0] >= '1' && sig[0] <= '9' && std::memcmp(sig + 1, "CHN", 3) == 0)
        return layout = {sig[0] - '0', 31}, true;
    if (digit(sig[0]) && digit(sig[1]) && sig[2] == 'C' && sig[3] == 'H') {
        const int n = (sig[0] - '0') * 10 + (sig[1] - '0');
        if (n >= 10 && n <= 32) return layout = {n, 31}, true;
    }
    if (is("16CN")) return layout = {16, 31}, true;
    if (is("32CN")) return layout = {32, 31}, true;
    if (is("    ")) return layout = {4, 15}, true;
    return false;
}

// Amiga periods of note indices 24..107 (C-2 .. B-8 here), finetune 0.
constexpr int kPeriods[84] = {
    1712, 1616, 1525, 1440, 1359, 1283, 1211, 1143, 1078, 1018, 961, 907, 856, 808, 763, 720, 679,
    641,  605,  571,  539,  509,  480,  453,  428,  404,  381,  360, 340, 321, 303, 286, 270, 254,
    240,  227,  214,  202,  191,  180,  170,  160,  151,  143,  135, 127, 120, 113, 107, 101, 95,
    90,   85,   80,   76,   71,   67,   64,   60,   57,   53,   50,  48,  45,  42,  40,  38,  36,
    34,   32,   30,   28,   27,   25,   24,   22,   21,   20,   19,  18,  17,  16,  15,  14};

// The cell note byte of a stored period: the first table entry whose lower
// half-way point the period reaches, so periods between two entries round
// to the nearer one. Periods too short for the table give note 24.
uint8_t periodToNote(int period) {
    if (period == 0) return 0;
    for (int k = 0; k < 83; ++k)
        if (period >= kPeriods[k] + ((kPeriods[k + 1] - kPeriods[k]) >> 1))
            return static_cast<uint8_t>(k + 1 + 24);
    return 24;
}

bool readSampleHeaders(ModContext* ctx, ModReader& in) {
    for (int i = 0; i < ctx->numInstruments; ++i) {
        ModSample* s = modplayer::allocZeroed<ModSample>();
        if (!s) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
        ctx->samples[i][0] = s;
        s->defPan = 128;
        in.text(s->smpName, 22);
        s->length = in.be16() * 2;
        const int nibble = in.u8() & 15;
        s->finetune = (nibble < 8 ? nibble : nibble - 16) * 16;
        s->defVolume = in.u8();
        s->loopStart = in.be16() * 2;
        s->loopLength = in.be16() * 2;
        // A loop of one word is how trackers store "no loop".
        if (s->loopLength > 2 && s->length != 0) {
            s->fileType = 1;
            if (s->length < s->loopStart + s->loopLength) return false;
        } else {
            s->loopStart = s->loopLength = 0;
        }
    }
    return in.ok();
}

bool makeInstruments(ModContext* ctx) {
    for (int i = 0; i < ctx->numInstruments; ++i) {
        ModInstrument* inst = modplayer::allocZeroed<ModInstrument>();
        if (!inst) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
        ctx->instruments[i] = inst;
        inst->numSamples = 1;
        std::memset(inst->keymap, i, sizeof inst->keymap);
        std::fill(std::begin(inst->noteSample), std::end(inst->noteSample), ctx->samples[i][0]);
    }
    return true;
}

ModCell readCell(const ModContext* ctx, const uint8_t* b) {
    const int instrument = (b[0] & 0xF0) | (b[2] >> 4);
    const int period = (b[0] & 0x0F) << 8 | b[1];
    uint8_t volCmd = 0;
    if (instrument >= 1 && instrument <= ctx->numInstruments) {
        // Sample volumes above 64 are out of range in this format; capping
        // keeps the command a "set volume" rather than some other
        // volume-column command.
        if (const ModSample* s = ctx->samples[instrument - 1][0])
            volCmd = static_cast<uint8_t>(0x10 + std::min(s->defVolume, 64));
    }
    return ModCell{periodToNote(period), static_cast<uint8_t>(instrument), volCmd,
                   static_cast<uint8_t>(b[2] & 0x0F), b[3]};
}

bool readPatterns(ModContext* ctx, ModReader& in, bool halves) {
    const int rowBytes = ctx->numChannels * 4;
    if (!in.has(int64_t(rowBytes) * kRows * ctx->numPatterns)) return false;
    // Stored as 1 block of all channels, or (FLT8) 2 blocks of half of them.
    const int blocks = halves ? 2 : 1;
    const int blockChannels = ctx->numChannels / blocks;
    for (int p = 0; p < ctx->numPatterns; ++p) {
        ModPattern* pattern = modplayer::allocZeroed<ModPattern>();
        if (!pattern) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
        ctx->patterns[p] = pattern;
        pattern->rows = kRows;
        const int cellCount = kRows * ctx->numChannels;
        pattern->cells = static_cast<ModCell*>(std::calloc(cellCount, sizeof(ModCell)));
        if (!pattern->cells) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
        for (int block = 0; block < blocks; ++block) {
            const uint8_t* stored = in.take(int64_t(blockChannels) * 4 * kRows);
            for (int row = 0; row < kRows; ++row)
                for (int c = 0; c < blockChannels; ++c)
                    pattern->cells[row * ctx->numChannels + block * blockChannels + c] =
                        readCell(ctx, stored + 4 * (row * blockChannels + c));
        }
    }
    return true;
}

bool readSampleData(ModContext* ctx, ModReader& in) {
    for (int i = 0; i < ctx->numInstruments; ++i) {
        ModSample* s = ctx->samples[i][0];
        if (s->length == 0) continue;
        const uint8_t* stored = in.take(s->length);
        if (!stored) return false;
        s->data = std::malloc(size_t(s->length) + 256);
        if (!s->data) return modplayer::failLoad(ctx, MOD_LOAD_OUT_OF_MEMORY);
        std::memcpy(s->data, stored, size_t(s->length));
        modplayer::prepareSample(*s, false);
    }
    return true;
}

bool loadMOD(ModContext* ctx, ModReader& in) {
    if (in.size() < kMinImageBytes) return false;
    in.seek(kSignatureOffset);
    Layout layout{};
    if (!matchSignature(in.take(4), layout)) return false;
    in.seek(0);
    in.text(ctx->songName, 20);
    ctx->numChannels = layout.channels;
    ctx->numInstruments = layout.sampleHeaders;
    if (!readSampleHeaders(ctx, in) || !makeInstruments(ctx)) return false;

    ctx->songLength = in.u8();
    in.skip(1);
    in.bytes(ctx->orders, kOrderEntries);
    if (layout.halves)
        for (uint8_t& pattern : ctx->orders) pattern >>= 1;
    // Every pattern the order list names must be present, even past the
    // song's length.
    ctx->numPatterns = 1 + *std::max_element(ctx->orders, ctx->orders + kOrderEntries);
    in.skip(4); // the signature (at this position in 31-sample files)
    if (!in.ok() || !readPatterns(ctx, in, layout.halves) || !readSampleData(ctx, in)) return false;

    ctx->initSpeed = 6;
    ctx->initTempo = 125;
    return true;
}

} // namespace

int MOD__LoadMOD(ModContext* ctx, const void* image, int size) {
    return modplayer::runLoader(ctx, image, size, loadMOD);
}
