// SPDX-License-Identifier: MIT
#include "InstrumentBuilder.h"

#include "ParamText.h"
#include "VoiceParser.h"

#include <algorithm>
#include <cmath>

namespace {

// Synthesises the one sample of an XM instrument and works out the tuning that puts its root note
// at the right pitch. buildInstrument copies the envelope, vibrato and fadeout settings and leaves
// the waveform to buildSample. That function tunes first, then has the synthesiser render a
// one-shot or sums cosines into a loop. The wave stays in floats until it is scaled to 16-bit
// values, and 8-bit samples are narrowed last. A description that fails a check here ends in a
// ParamError with the instrument's line.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kXmBaseRate = 8363; // C-4 of an untuned sample plays at this rate
constexpr int kNoteC4 = 48, kNoteA4 = 57;

// Equal temperament around A-4 at 440 Hz: note 57 gives 440, and note 48 (C-4) gives about 261.63.
double noteFrequency(int note) {
    return 440.0 * std::exp2((note - kNoteA4) / 12.0);
}

// A periodic wave of `cycles` fundamental periods. Every partial is a cosine
// with a whole number of cycles in the loop (forward), or a whole number of
// half cycles (ping-pong): a cosine is mirror-symmetric about each of its
// half-cycle points, so playing the loop backwards continues it seamlessly.
// The ping-pong sample holds one frame more, the mirror point itself.
std::vector<float> renderLoop(const InstrumentSpec& instDef, size_t& loopFrames) {
    double grid = instDef.kind == SampleKind::PingPong ? 0.5 : 1.0;
    double period = instDef.voice.rate / noteFrequency(instDef.rootNote);
    // The loop must be a whole number of frames, so its pitch can be off by up to half a frame
    // over the loop's length; more cycles make that error smaller. At 44100 Hz, 8 cycles of C-4
    // take 1348.48 frames and become 1348.
    loopFrames = static_cast<size_t>(std::lround(instDef.cycles * period));
    size_t frames = loopFrames + (instDef.kind == SampleKind::PingPong ? 1 : 0);
    std::vector<float> out(frames, 0.0f);
    auto addPartial = [&](double cyclesInLoop, double amplitude) {
        double w = kTwoPi * cyclesInLoop / static_cast<double>(loopFrames);
        for (size_t i = 0; i < frames; ++i)
            out[i] += static_cast<float>(amplitude * std::cos(w * static_cast<double>(i)));
    };
    for (size_t k = 0; k < instDef.partials.size(); ++k) {
        double c = instDef.cycles * static_cast<double>(k + 1);
        addPartial(c, instDef.partials[k]);
        if (instDef.chorusLevel != 0) {
            double detuned = std::round(c * std::exp2(instDef.chorusCents / 1200.0) / grid) * grid;
            // A small detune can round back onto the partial itself, which would make it louder
            // instead of beating against it. With 8 cycles and 7 cents, 8.03 rounds to 8, so the
            // copy moves one grid step, to 9 (forward) or 8.5 (ping-pong).
            if (detuned == c) detuned += instDef.chorusCents >= 0 ? grid : -grid;
            addPartial(detuned, instDef.partials[k] * instDef.chorusLevel);
        }
    }
    return out;
}

// A loop repeats forever: its level is set by scaling alone, with no fade.
std::vector<int16_t> scaleLoop(const std::vector<float>& wave, double peak) {
    float loudest = 0;
    for (float f : wave) loudest = std::max(loudest, std::fabs(f));
    std::vector<int16_t> pcm(wave.size(), 0);
    // A silent wave stays all zeros, which also avoids dividing by zero.
    if (loudest > 0)
        for (size_t i = 0; i < wave.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::lround(wave[i] * peak * 32767.0 / loudest));
    return pcm;
}

XmSample buildSample(const InstrumentSpec& instDef) {
    XmSample s;
    s.name = instDef.name;
    s.sixteenBit = instDef.sixteenBit;
    s.volume = static_cast<uint8_t>(instDef.volume);
    s.panning = static_cast<uint8_t>(instDef.panning);
    tuneSample(instDef.voice.rate, instDef.rootNote, s.relativeNote, s.finetune);
    std::vector<float> wave;
    if (instDef.kind == SampleKind::OneShot) {
        checkVoice(instDef.voice, instDef.line);
        wave = renderVoice(instDef.voice);
    } else {
        double grid = instDef.kind == SampleKind::PingPong ? 0.5 : 1.0;
        // Ping-pong loops may end on a half cycle, so 7.5 passes there but is refused for a
        // forward loop, where it would click at the seam.
        if (instDef.cycles < 1 || instDef.cycles > 256 || std::fmod(instDef.cycles, grid) != 0)
            throw ParamError(instDef.line, instDef.kind == SampleKind::PingPong
                                               ? "'cycles' must be a multiple of 0.5 in 1..256"
                                               : "'cycles' must be a whole number in 1..256");
        if (instDef.partials.empty())
            throw ParamError(instDef.line, "a looped sample needs 'partials'");
        // Partials count by position, so trailing zero amplitudes count too. At 44100 Hz and root
        // C-4, 84 partials pass and 85 are refused.
        if (noteFrequency(instDef.rootNote) * static_cast<double>(instDef.partials.size()) >=
            instDef.voice.rate / 2.0)
            throw ParamError(instDef.line, "the top partial lies above half the sample rate");
        size_t loopFrames = 0;
        wave = renderLoop(instDef, loopFrames);
        s.loop = instDef.kind == SampleKind::PingPong ? XmLoop::PingPong : XmLoop::Forward;
        s.loopStart = 0;
        s.loopLength = static_cast<uint32_t>(wave.size());
    }
    if (wave.empty()) throw ParamError(instDef.line, "the sample is empty");
    std::vector<int16_t> pcm = instDef.kind == SampleKind::OneShot
                                   ? toPcm16(wave, instDef.voice.peak, instDef.voice.rate)
                                   : scaleLoop(wave, instDef.voice.peak);
    // Values stay in 16-bit storage but shrink to the 8-bit range. The clamp matters at the top:
    // 32767 / 256 rounds to 128, which becomes 127.
    if (!instDef.sixteenBit)
        for (int16_t& f : pcm)
            f = static_cast<int16_t>(std::clamp<long>(std::lround(f / 256.0), -128, 127));
    s.frames = std::move(pcm);
    return s;
}

} // namespace

void tuneSample(int rate, int rootNote, int8_t& relativeNote, int8_t& finetune) {
    // Example: 44100 Hz with root C-4 gives 28.78 semitones, stored as relative note 29 and
    // finetune -28. A root one octave higher lowers the relative note by 12.
    double semitones = 12.0 * std::log2(rate / kXmBaseRate) + kNoteC4 - rootNote;
    double whole = std::round(semitones);
    relativeNote = static_cast<int8_t>(std::clamp(whole, -96.0, 95.0));
    finetune =
        static_cast<int8_t>(std::clamp(std::lround((semitones - whole) * 128.0), -128L, 127L));
}

XmInstrument buildInstrument(const InstrumentSpec& instDef) {
    XmInstrument inst;
    inst.name = instDef.name;
    // The keymap keeps its zeros, so all 96 notes play this sample.
    inst.samples.push_back(buildSample(instDef));
    inst.volumeEnvelope = instDef.envelope;
    if (!instDef.envelope.empty()) inst.volumeFlags |= 1;
    // A negative point number means the score set none, so the flag stays clear.
    if (instDef.sustainPoint >= 0) {
        inst.volumeFlags |= 2;
        inst.sustainPoint = static_cast<uint8_t>(instDef.sustainPoint);
    }
    if (instDef.loopStartPoint >= 0) {
        inst.volumeFlags |= 4;
        inst.loopStartPoint = static_cast<uint8_t>(instDef.loopStartPoint);
        inst.loopEndPoint = static_cast<uint8_t>(instDef.loopEndPoint);
    }
    inst.vibratoType = static_cast<uint8_t>(instDef.vibratoType);
    inst.vibratoSweep = static_cast<uint8_t>(instDef.vibratoSweep);
    inst.vibratoDepth = static_cast<uint8_t>(instDef.vibratoDepth);
    inst.vibratoRate = static_cast<uint8_t>(instDef.vibratoRate);
    inst.fadeout = static_cast<uint16_t>(instDef.fadeout);
    return inst;
}
