// SPDX-License-Identifier: MIT
// In-memory form of an XM module as xmcompose builds it, before XmWriter
// turns it into file bytes. Sizes here are in frames; the writer converts to
// the file's byte counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One pattern cell, with the file's own byte values: note 0 none, 1..96
// C-0..B-7, 97 key off; instrument 0 none or 1..128; the volume-column byte;
// effect number 0..35 and its parameter.
struct XmCell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
    bool operator==(const XmCell&) const = default;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells; // rows x channels, row-major
};

enum class XmLoop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct XmSample {
    std::string name;
    std::vector<int16_t> frames; // 8-bit samples keep their values in -128..127
    bool sixteenBit = true;
    XmLoop loop = XmLoop::None;
    uint32_t loopStart = 0, loopLength = 0; // frames
    uint8_t volume = 64;                    // 0..64
    int8_t finetune = 0;                    // 1/128 semitone
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmEnvelopePoint {
    uint16_t tick = 0, value = 0;
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;               // 0..16
    uint8_t keymap[96] = {};                     // sample number for each note
    std::vector<XmEnvelopePoint> volumeEnvelope; // at most 12 points
    uint8_t volumeFlags = 0;                     // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t sustainPoint = 0, loopStartPoint = 0, loopEndPoint = 0;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;
};

struct XmModule {
    std::string name;
    int channels = 8;
    bool linearFrequencies = true;
    int speed = 6, tempo = 125;
    int restart = 0;
    std::vector<uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};
