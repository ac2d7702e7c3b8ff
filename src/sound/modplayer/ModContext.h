// SPDX-License-Identifier: MIT
// The module player's song model: one loaded song (XM or MOD) with its
// playback state. The loaders (MOD__LoadXM, MOD__LoadMOD) fill it from a file
// image; the sequencer, effect commands and mixer read and update it. Both
// formats are converted into this one model (5-byte cells, instruments with
// 96-entry note maps, samples with guard frames) so that playback need not
// know where a song came from, apart from the rules that depend on songType.
//
// Everything here is plain data, created zeroed by MOD__Create and released
// by MOD__Clear / MOD__Free (ModPlayer.h). Pointers marked "owned" belong to
// the context; all others point into records the context owns.
//
// Fixed point "20.12" means a 12-bit fraction: volumes run 0..0x40000
// (64.0), panning 0..0xFF000 (255.0), periods are quarter Amiga periods.
#pragma once

#include <cstdint>

struct ModSample;
struct ModInstrument;

// Song types held in ModContext::songType.
enum : int { MOD_SONG_NONE = 0, MOD_SONG_MOD = 1, MOD_SONG_XM = 3 };

constexpr int MOD_MAX_CHANNELS = 64;
constexpr int MOD_MAX_PATTERNS = 256;
constexpr int MOD_MAX_ORDERS = 256;
constexpr int MOD_MAX_INSTRUMENTS = 128;
constexpr int MOD_MAX_SAMPLES = 16; // per instrument
constexpr int MOD_NOTES = 96;
constexpr int MOD_NOTE_KEY_OFF = 97; // cell note byte for key off
constexpr int MOD_ENV_POINTS = 12;
constexpr int MOD_ENV_TICKS = 325; // envelope tables cover ticks 0..324
// Pattern cells a song may hold in all, counted over patterns that hold any
// data: 256 patterns of 256 rows on 64 channels, the most the trackers that
// write these formats offer (about 20 MB). A file asking for more is refused
// before anything is reserved for it.
constexpr int64_t MOD_MAX_PATTERN_CELLS = int64_t(256) * 256 * 64;

// Why a load failed (ModContext::loadError), so that callers can say so.
enum : int {
    MOD_LOAD_OK = 0,
    MOD_LOAD_NOT_MODULE = 1,    // no XM or MOD, or damaged
    MOD_LOAD_OUT_OF_MEMORY = 2, // a record or buffer could not be allocated
    MOD_LOAD_TOO_LARGE = 3,     // more pattern cells than MOD_MAX_PATTERN_CELLS
};

// One pattern cell: 5 bytes, exactly as stored in ModPattern::cells.
struct ModCell {
    uint8_t note;       // 0 none, 1..96 note (1 = C-0), 97 key off, other = none
    uint8_t instrument; // 0 none, 1..128
    uint8_t volCmd;     // XM volume-column byte; MOD: 0x10 + default volume, or 0
    uint8_t effect;     // 0..35 (0..9, then A = 10 .. Z = 35)
    uint8_t param;
};
static_assert(sizeof(ModCell) == 5, "pattern cells are 5 bytes");

struct ModPattern {
    unsigned int headerLength; // XM pattern header length as stored; 0 for MOD
    int packing;               // XM packing type as stored; 0 for MOD
    int rows;                  // rows in the pattern (MOD: always 64)
    int packedSize;            // XM packed data size as stored; 0 for MOD
    ModCell* cells;            // owned: rows x numChannels cells, row-major
};

struct ModEnvPoint {
    uint16_t x; // tick
    uint16_t y; // value
};

struct ModSample {
    void* data;     // owned: int8_t or int16_t frames plus guard frames; null when empty
    int length;     // frames to play, guard frames excluded
    int loopStart;  // frames
    int loopLength; // frames
    int defVolume;  // 0..64
    int finetune;   // -128..127, 1/128 semitone
    int fileType;   // XM type byte (bits 0-1 loop kind, bit 4 16-bit); MOD: 1 looped, else 0
    int defPan;     // 0..255 (MOD: 128)
    int relNote;    // semitones, signed
    int packType;   // XM reserved byte as stored
    char smpName[23];
    int mixFlags; // MOD_MIX_* bits
};

// ModSample::mixFlags bits.
enum : int { MOD_MIX_PLAYABLE = 1, MOD_MIX_LOOPED = 2, MOD_MIX_16BIT = 4 };

// ModContext::flags bits.
enum : int { MOD_FLAG_LINEAR = 1 };

// ModInstrument::volFlags / panFlags bits.
enum : int { MOD_ENV_ON = 1, MOD_ENV_SUSTAIN = 2, MOD_ENV_LOOP = 4 };

struct ModInstrument {
    unsigned int headerSize; // XM instrument header size as stored
    char instName[23];
    int instType;         // XM instrument type byte as stored
    int numSamples;       // 0..16 (MOD: 1)
    int sampleHeaderSize; // XM size of each sample header
    uint8_t keymap[MOD_NOTES];
    ModEnvPoint volPoints[MOD_ENV_POINTS];
    ModEnvPoint panPoints[MOD_ENV_POINTS];
    int numVolPoints, numPanPoints; // at most 12
    // Point numbers as read (at most 11); tick positions once the envelope
    // table is built.
    int volSustain, volLoopStart, volLoopEnd;
    int panSustain, panLoopStart, panLoopEnd;
    int volFlags, panFlags; // MOD_ENV_* bits
    int avType, avSweep, avDepth, avRate;
    int fadeout;
    int reserved;                     // XM reserved word as stored
    ModSample* noteSample[MOD_NOTES]; // null = silent
    uint8_t volTable[MOD_ENV_TICKS];
    uint8_t panTable[MOD_ENV_TICKS];
};

// Playback state of one channel. Reset values are given by MOD__Reset.
struct ModChannel {
    int32_t rowNote;     // 0..95, 96 key off, -1 none
    int32_t rowRealNote; // rowNote + relative note, -1 none
    int32_t rowVolCmd;
    int32_t rowEffect; // effect x 16, plus the high nibble for E and X
    int32_t rowParam;
    int32_t rowPeriod;     // 0 none
    int32_t rowInstrument; // -1 none
    ModInstrument* selInstrument;
    ModInstrument* curInstrument;
    ModSample* curSample;
    int32_t baseNote;
    int32_t basePeriod;
    int32_t period;
    int32_t outPeriod;
    int32_t minPeriod, maxPeriod;
    int32_t noteFinetune;
    int32_t noteVolume; // 0..0x40000
    int32_t totalVolume;
    int32_t leftVolume, rightVolume;
    int32_t volSlide, fineVolSlide;
    int32_t chanVolume; // 4096 = unity
    int32_t notePan;    // 0..0xFF000
    int32_t finalPan;   // 0..256 in 20.12
    int32_t panSlide;
    int32_t volEnvPos, panEnvPos;
    int32_t vibWave, vibPos, vibSpeed, vibDepth;
    int32_t tremWave, tremPos, tremSpeed, tremDepth;
    int32_t portaSpeed, tonePortaSpeed, tonePortaTarget, finePorta, extraFinePorta;
    int32_t arpPeriod1, arpPeriod2, arpTick;
    int32_t tremorCount, tremorOn, tremorOff, tremorMute;
    int32_t retrigCount;
    int32_t retrigInterval, retrigVolume;
    int32_t panbWave, panbPos, panbSpeed, panbDepth;
    int32_t loopCount, loopRow;
    int32_t keyOff;     // -1 after a key off
    int32_t fadeVolume; // 0x10000 = full
    int32_t avPos, avAmount;
    int32_t surround; // nonzero: left output phase-inverted
    // Playing position and step: frames in 20.12, each with a further 20-bit
    // fraction below 1/4096 of a frame. Together they are 32.32 values, so a
    // pitch is exact to far less than a cent and the 20.12 step alone is the
    // step cut to whole 1/4096ths. The position is 64-bit so that every frame
    // of a sample of any length can be reached.
    uint64_t position;
    uint32_t positionFine; // 0..0xFFFFF, in 1/2^32 frames
    uint32_t step;
    uint32_t stepFine; // 0..0xFFFFF, in 1/2^32 frames
    int32_t offsetMem, highOffset;
    int32_t glissando;
    int32_t volCmdMem;
    ModSample* mixSample;
    uint64_t mixPosition;
    int32_t mixLastL, mixLastR;
    int32_t mixVolL, mixVolR;
};

struct ModContext {
    int songType; // MOD_SONG_*
    int loop;     // -1 loop the song, 0 do not
    int autoGain; // nonzero: automatic gain control on
    int ended;    // -1 once the song has run off its end
    int tick;     // tick within the current row
    int curSpeed; // ticks per row
    int curTempo; // beats per minute
    int rate;     // output sample rate in Hz
    int tickSamples;
    int samplesToTick;
    int row;
    int jumpOrder; // -1 none
    int jumpRow;   // -1 none
    int patternDelay;
    int fineDelay;
    int order;
    int globalVolume; // 0..0x40000
    int globalSlide;
    int masterVolume; // 4096 = unity
    int gain;         // automatic gain, 4096 = unity
    int declickL, declickR;
    char idText[18];
    char songName[21];
    int eofMark;
    char trackerName[21];
    int version;
    int headerSize;
    int songLength;
    int restart;
    int numChannels;    // 1..64
    int numPatterns;    // 1..256
    int numInstruments; // 1..128
    int flags;          // bit 0: linear frequency table
    int initSpeed;
    int initTempo;
    uint8_t orders[MOD_MAX_ORDERS];
    ModPattern* patterns[MOD_MAX_PATTERNS];
    ModSample* samples[MOD_MAX_INSTRUMENTS][MOD_MAX_SAMPLES];
    ModInstrument* instruments[MOD_MAX_INSTRUMENTS];
    ModChannel channels[MOD_MAX_CHANNELS];
    int loadError; // MOD_LOAD_*: why the last load failed, MOD_LOAD_OK after a success
};
