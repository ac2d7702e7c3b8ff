#include "InstrumentBuilder.h"

#include "ParamText.h"
#include "VoiceParser.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kXmBaseRate = 8363; // C-4 of an untuned sample plays at this rate
constexpr int kNoteC4 = 48, kNoteA4 = 57;

double noteFrequency(int note) {
    return 440.0 * std::exp2((note - kNoteA4) / 12.0);
}

// A periodic wave of `cycles` fundamental periods. Every partial is a cosine
// with a whole number of cycles in the loop (forward), or a whole number of
// half cycles (ping-pong): a cosine is mirror-symmetric about each of its
// half-cycle points, so playing the loop backwards continues it seamlessly.
// The ping-pong sample holds one frame more, the mirror point itself.
std::vector<float> renderLoop(const InstrumentSpec& spec, size_t& loopFrames) {
    double grid = spec.kind == SampleKind::PingPong ? 0.5 : 1.0;
    double period = spec.voice.rate / noteFrequency(spec.rootNote);
    loopFrames = static_cast<size_t>(std::lround(spec.cycles * period));
    size_t frames = loopFrames + (spec.kind == SampleKind::PingPong ? 1 : 0);
    std::vector<float> out(frames, 0.0f);
    auto addPartial = [&](double cyclesInLoop, double amplitude) {
        double w = kTwoPi * cyclesInLoop / static_cast<double>(loopFrames);
        for (size_t i = 0; i < frames; ++i)
            out[i] += static_cast<float>(amplitude * std::cos(w * static_cast<double>(i)));
    };
    for (size_t k = 0; k < spec.partials.size(); ++k) {
        double c = spec.cycles * static_cast<double>(k + 1);
        addPartial(c, spec.partials[k]);
        if (spec.chorusLevel != 0) {
            double detuned = std::round(c * std::exp2(spec.chorusCents / 1200.0) / grid) * grid;
            if (detuned == c) detuned += spec.chorusCents >= 0 ? grid : -grid;
            addPartial(detuned, spec.partials[k] * spec.chorusLevel);
        }
    }
    return out;
}

// A loop repeats forever: its level is set by scaling alone, with no fade.
std::vector<int16_t> scaleLoop(const std::vector<float>& wave, double peak) {
    float loudest = 0;
    for (float f : wave) loudest = std::max(loudest, std::fabs(f));
    std::vector<int16_t> pcm(wave.size(), 0);
    if (loudest > 0)
        for (size_t i = 0; i < wave.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::lround(wave[i] * peak * 32767.0 / loudest));
    return pcm;
}

XmSample buildSample(const InstrumentSpec& spec) {
    XmSample s;
    s.name = spec.name;
    s.sixteenBit = spec.sixteenBit;
    s.volume = static_cast<uint8_t>(spec.volume);
    s.panning = static_cast<uint8_t>(spec.panning);
    tuneSample(spec.voice.rate, spec.rootNote, s.relativeNote, s.finetune);
    std::vector<float> wave;
    if (spec.kind == SampleKind::OneShot) {
        checkVoice(spec.voice, spec.line);
        wave = renderVoice(spec.voice);
    } else {
        double grid = spec.kind == SampleKind::PingPong ? 0.5 : 1.0;
        if (spec.cycles < 1 || spec.cycles > 256 || std::fmod(spec.cycles, grid) != 0)
            throw ParamError(spec.line, spec.kind == SampleKind::PingPong
                                            ? "'cycles' must be a multiple of 0.5 in 1..256"
                                            : "'cycles' must be a whole number in 1..256");
        if (spec.partials.empty()) throw ParamError(spec.line, "a looped sample needs 'partials'");
        if (noteFrequency(spec.rootNote) * static_cast<double>(spec.partials.size()) >=
            spec.voice.rate / 2.0)
            throw ParamError(spec.line, "the top partial lies above half the sample rate");
        size_t loopFrames = 0;
        wave = renderLoop(spec, loopFrames);
        s.loop = spec.kind == SampleKind::PingPong ? XmLoop::PingPong : XmLoop::Forward;
        s.loopStart = 0;
        s.loopLength = static_cast<uint32_t>(wave.size());
    }
    if (wave.empty()) throw ParamError(spec.line, "the sample is empty");
    std::vector<int16_t> pcm = spec.kind == SampleKind::OneShot
                                   ? toPcm16(wave, spec.voice.peak, spec.voice.rate)
                                   : scaleLoop(wave, spec.voice.peak);
    if (!spec.sixteenBit)
        for (int16_t& f : pcm)
            f = static_cast<int16_t>(std::clamp<long>(std::lround(f / 256.0), -128, 127));
    s.frames = std::move(pcm);
    return s;
}

} // namespace

void tuneSample(int rate, int rootNote, int8_t& relativeNote, int8_t& finetune) {
    double semitones = 12.0 * std::log2(rate / kXmBaseRate) + kNoteC4 - rootNote;
    double whole = std::round(semitones);
    relativeNote = static_cast<int8_t>(std::clamp(whole, -96.0, 95.0));
    finetune =
        static_cast<int8_t>(std::clamp(std::lround((semitones - whole) * 128.0), -128L, 127L));
}

XmInstrument buildInstrument(const InstrumentSpec& spec) {
    XmInstrument inst;
    inst.name = spec.name;
    inst.samples.push_back(buildSample(spec));
    inst.volumeEnvelope = spec.envelope;
    if (!spec.envelope.empty()) inst.volumeFlags |= 1;
    if (spec.sustainPoint >= 0) {
        inst.volumeFlags |= 2;
        inst.sustainPoint = static_cast<uint8_t>(spec.sustainPoint);
    }
    if (spec.loopStartPoint >= 0) {
        inst.volumeFlags |= 4;
        inst.loopStartPoint = static_cast<uint8_t>(spec.loopStartPoint);
        inst.loopEndPoint = static_cast<uint8_t>(spec.loopEndPoint);
    }
    inst.vibratoType = static_cast<uint8_t>(spec.vibratoType);
    inst.vibratoSweep = static_cast<uint8_t>(spec.vibratoSweep);
    inst.vibratoDepth = static_cast<uint8_t>(spec.vibratoDepth);
    inst.vibratoRate = static_cast<uint8_t>(spec.vibratoRate);
    inst.fadeout = static_cast<uint16_t>(spec.fadeout);
    return inst;
}
