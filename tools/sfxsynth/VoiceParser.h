// SPDX-License-Identifier: MIT
// Reads synthesiser voices (Synth.h) from parameter text.
//
// A voice is a list of "key value..." lines. Voice keys: length (seconds),
// rate (Hz), peak (0..1), seed, and "layer", which starts a new layer. Layer
// keys, which apply to the last layer started: wave (sine square saw triangle
// noise), duty, freq / amp / lowpass / index (breakpoints "seconds:value ..."),
// resonance, highpass, fm (ratio), vibrato (rate depth), start, gain, drive.
//
// sfxsynth reads whole effect files with parseSfxText; xmcompose hands the
// lines of an instrument block that are not instrument keys to applyVoiceKey.
#pragma once

#include "ParamText.h"
#include "Synth.h"

#include <string>

// Applies one line to the voice. Returns false when the key is not a voice or
// layer key (the caller decides whether that is an error); throws ParamError
// on a bad value or a layer key before the first "layer".
bool applyVoiceKey(SynthVoice& voice, const ParamLine& line);

// Checks that the voice can be rendered: a length, at least one layer, and a
// pitch for every oscillator. `line` is where the voice's description began.
void checkVoice(const SynthVoice& voice, int line);

// Parses a whole effect file; every line must be a voice or layer key.
SynthVoice parseSfxText(const std::string& text);
