// SPDX-License-Identifier: MIT
// Turns an instrument description from a score into an XM instrument with
// one synthesised sample.
//
// A sample is either a one-shot rendered by the synthesiser (drums, plucks),
// or a looped periodic wave built from harmonic partials: "forward" loops
// repeat it, "pingpong" loops play it back and forth. The pitch is set by the
// root note: the sample sounds at its own rate when that note is played, and
// xmcompose works out the relative note and finetune that achieve this.
#pragma once

#include "Synth.h"
#include "XmModule.h"

#include <string>
#include <vector>

enum class SampleKind { OneShot, Forward, PingPong };

struct InstrumentSpec {
    int line = 0; // where the description starts, for error messages
    std::string name;
    SampleKind kind = SampleKind::OneShot;
    bool sixteenBit = true;
    int rootNote = 48; // note index, 48 = C-4
    int volume = 64;   // default volume 0..64
    int panning = 128;
    int fadeout = 0;
    std::vector<XmEnvelopePoint> envelope; // volume envelope, ticks and 0..64
    int sustainPoint = -1, loopStartPoint = -1, loopEndPoint = -1;
    int vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    SynthVoice voice;                        // one-shots render it; loops use its rate and peak
    double cycles = 0;                       // loops: fundamental cycles in the loop
    std::vector<double> partials;            // loops: amplitude of harmonic 1, 2, ...
    double chorusCents = 0, chorusLevel = 0; // loops: a detuned copy of the partials
};

// Relative note and finetune that make `rootNote` play a sample at `rate` Hz.
void tuneSample(int rate, int rootNote, int8_t& relativeNote, int8_t& finetune);

// Builds the instrument; throws ParamError (at instDef.line) when the
// description cannot be rendered.
XmInstrument buildInstrument(const InstrumentSpec& instDef);
