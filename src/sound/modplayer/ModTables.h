// SPDX-License-Identifier: MIT
// Constant tables of the sequencer and the effect commands: the fine Amiga
// period table behind note periods and the seven modulation waveforms that
// vibrato, tremolo, panbrello and auto-vibrato read.
#pragma once

#include <cstdint>

namespace modplayer {

// Amiga periods in steps of 1/8 semitone for one octave, indexed -8..96
// through finePeriod(); index 0 is semitone 0 at finetune 0.
int finePeriod(int index);

// Waveforms of 64 signed values each (one cycle), numbered 0..6: sine, sine
// negated, ramp down, ramp negated, square, square negated, fixed random.
int waveform(int number, int index);

// The waveform chosen by the low two bits of an effect's waveform control
// (vibrato, tremolo, panbrello): sine, ramp down, square, random.
inline int effectWave(int control, int index) {
    static constexpr int8_t kByControl[4] = {0, 2, 4, 6};
    return waveform(kByControl[control & 3], index & 63);
}

} // namespace modplayer
