// SPDX-License-Identifier: MIT
// Builds small XM and MOD file images in memory for the module player's tests
// and the fuzzer's seeds. Every field has a sensible default, so a test sets
// only what it looks at; the damaged-image tests patch the built bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/modplayer/ModPlayer.h"

using Bytes = std::vector<uint8_t>;

// A context that is freed when the test ends.
struct TestContext {
    ModContext* ctx = MOD__Create();
    TestContext() = default;
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;
    ~TestContext() { MOD__Free(ctx); }
    ModContext* operator->() const { return ctx; }
};

// --- XM ----------------------------------------------------------------------

struct XmSampleSpec {
    Bytes stored;           // sample data exactly as stored (already delta-coded)
    int64_t length = -1;    // header length in bytes; -1: stored.size()
    uint32_t loopStart = 0; // bytes
    uint32_t loopLength = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;
    uint8_t pan = 128;
    int8_t relNote = 0;
    std::string name = "smp";
};

struct XmEnvelopeSpec {
    std::vector<ModEnvPoint> points;
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0, flags = 0;
    int numPoints = -1; // -1: points.size()
};

struct XmInstrumentSpec {
    std::vector<XmSampleSpec> samples;
    uint8_t keymap[MOD_NOTES] = {};
    XmEnvelopeSpec vol, pan;
    uint8_t avType = 0, avSweep = 0, avDepth = 0, avRate = 0;
    uint16_t fadeout = 0;
    int numSamples = -1;     // -1: samples.size()
    int64_t headerSize = -1; // -1: 263 with samples, 29 without
    uint32_t sampleHeaderSize = 40;
    std::string name = "ins";
};

struct XmPatternSpec {
    uint16_t rows = 1;
    Bytes packed;
    int packedSize = -1; // -1: packed.size()
};

struct XmSpec {
    std::string name = "test song";
    uint16_t version = 0x0104;
    uint16_t channels = 1;
    uint16_t restart = 0;
    uint16_t flags = 1;
    uint16_t speed = 6, tempo = 125;
    std::vector<uint8_t> orders = {0};
    int songLength = -1, numPatterns = -1, numInstruments = -1; // -1: from the lists
    std::vector<XmPatternSpec> patterns = {XmPatternSpec{}};
    std::vector<XmInstrumentSpec> instruments = {XmInstrumentSpec{}};
};

Bytes buildXm(const XmSpec& layout);

// Packs cells the way trackers do: a full cell as its 5 bytes, anything else
// as a mask byte followed by the nonzero fields.
Bytes packCells(const std::vector<ModCell>& cells);

// Delta coding as XM stores sample data.
Bytes deltaEncode8(const std::vector<int8_t>& frames);
Bytes deltaEncode16(const std::vector<int16_t>& frames);

// Offsets into a built XM image, for tests that damage it.
constexpr int kXmHeaderEnd = 336; // first pattern header, with the default header size

// --- MOD ---------------------------------------------------------------------

struct ModSampleSpec {
    std::vector<int8_t> data;
    int lengthWords = -1; // -1: data.size() / 2
    uint8_t finetune = 0; // stored byte (low nibble used)
    uint8_t volume = 64;
    uint16_t loopStartWords = 0, loopLengthWords = 1;
    std::string name = "smp";
};

struct ModSpec {
    std::string signature = "M.K.";
    int channels = 4;
    int sampleHeaders = 31;
    std::string name = "test mod";
    uint8_t songLength = 1;
    std::vector<uint8_t> orders = {0};
    // One entry per pattern: 64 rows x channels x 4 stored bytes; short
    // patterns are padded with zeros.
    std::vector<Bytes> patterns = {Bytes{}};
    std::vector<ModSampleSpec> samples;
};

Bytes buildMod(const ModSpec& layout);

// The 4 stored bytes of one MOD cell.
Bytes modCell(int instrument, int period, int effect, int param);
