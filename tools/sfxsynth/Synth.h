// SPDX-License-Identifier: MIT
// A small additive/subtractive synthesiser that renders one sound from a
// readable description: layers of oscillators or noise, each with breakpoint
// envelopes for pitch, volume and filter cutoff, summed and scaled to a peak.
//
// Used by sfxsynth for the game's sound effects and by xmcompose for the
// one-shot instrument samples of the songs (drums, plucks). Rendering is
// deterministic: noise comes from the voice's own seed.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Values at given times, joined by straight lines (or exponential curves for
// pitch). Before the first point the first value holds, after the last the
// last value holds. An empty list means "not set".
struct Breakpoints {
    std::vector<std::pair<double, double>> points; // (seconds, value), times non-decreasing

    bool empty() const { return points.empty(); }
    // `exponential` interpolates in the log domain; every value must then be positive.
    double at(double seconds, bool exponential = false) const;
};

enum class Wave { Sine, Square, Saw, Triangle, Noise };

struct SynthLayer {
    Wave wave = Wave::Sine;
    double duty = 0.5;       // high fraction of a square wave's cycle
    Breakpoints freq;        // Hz; for noise the sample-and-hold rate (empty: white noise)
    Breakpoints amp;         // 0..1 (empty: constant 1)
    Breakpoints lowpass;     // resonant low-pass cutoff in Hz (empty: no filter)
    double resonance = 0.7;  // filter Q; 0.7 is flat, higher values ring
    double highpass = 0;     // one-pole high-pass corner in Hz (0: none)
    double fmRatio = 0;      // sine modulator frequency as a multiple of freq (0: no FM)
    Breakpoints fmIndex;     // modulation depth in radians
    double vibratoRate = 0;  // Hz
    double vibratoDepth = 0; // semitones
    double start = 0;        // seconds after the voice starts; envelopes count from here
    double gain = 1;         // level of this layer in the sum
    double drive = 0;        // soft saturation amount (0: clean)
};

struct SynthVoice {
    double length = 0.5; // seconds
    int rate = 44100;    // frames per second
    double peak = 0.9;   // loudest frame as a fraction of full scale
    uint32_t seed = 1;   // noise seed
    std::vector<SynthLayer> layers;
};

// Renders the voice as floating-point frames (unscaled sum of the layers).
std::vector<float> renderVoice(const SynthVoice& voice);

// Scales frames so that the loudest one reaches `peak` of full scale, fades
// the last 2 ms out (so a sound cut by its length never ends with a click)
// and converts to signed 16-bit. Silence stays silence.
std::vector<int16_t> toPcm16(const std::vector<float>& frames, double peak, int rate);
