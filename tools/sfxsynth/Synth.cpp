// SPDX-License-Identifier: MIT
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace {

// Renders a voice by adding its layers one after another into a shared float buffer, then turns
// such a buffer into 16-bit samples. Within a layer each frame passes through oscillator,
// low-pass, high-pass, saturation and volume in that order, with phases and filter memories
// carried from frame to frame. renderVoice then removes the offset of the sum. toPcm16 comes last
// because its scale depends on the loudest frame of the finished sum.
constexpr double kTwoPi = 6.283185307179586;

// Removes most of the aliasing of a hard step in a saw or square wave by
// smoothing the two samples around each discontinuity (polynomial BLEP).
double polyBlep(double phase, double step) {
    if (step <= 0) return 0;
    if (phase < step) {
        // Just after the wrap: at phase 0 the result is -1, so a saw gives -1 + 1 = 0, halfway
        // through its jump.
        double t = phase / step;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - step) {
        double t = (phase - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0;
}

class NoiseSource {
  public:
    // A zero state would stay zero through the shifts and xors, so it is replaced.
    explicit NoiseSource(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    uint32_t state_;
};

double wrap01(double x) {
    return x - std::floor(x);
}

// One layer rendered and added into `out`.
void renderLayer(const SynthLayer& layer, int rate, uint32_t seed, std::vector<float>& out) {
    NoiseSource noise(seed);
    const double dt = 1.0 / rate;
    double phase = 0, modPhase = 0, held = noise.next();
    double low = 0, band = 0;       // state-variable filter
    double hpOut = 0, hpPrevIn = 0; // one-pole high-pass
    const double hpCoef = layer.highpass > 0 ? 1.0 / (1.0 + kTwoPi * layer.highpass * dt) : 0;
    // Dividing by this keeps an input of 1 at 1 whatever the drive.
    const double driveNorm = layer.drive > 0 ? std::tanh(layer.drive) : 1;
    size_t first = static_cast<size_t>(std::max(0.0, std::round(layer.start * rate)));
    for (size_t i = first; i < out.size(); ++i) {
        double t = static_cast<double>(i - first) * dt;
        double freq = layer.freq.empty() ? 0 : layer.freq.at(t, true);
        if (layer.vibratoDepth != 0)
            freq *= std::exp2(layer.vibratoDepth / 12.0 * std::sin(kTwoPi * layer.vibratoRate * t));
        // The cap limits only the width of the edge smoothing; the phase still advances by the
        // full freq * dt.
        double step = std::min(freq * dt, 0.5);
        double p = phase;
        // Only this frame's reading position is shifted, so the modulation does not build up in
        // phase. The division turns radians into cycles.
        if (layer.fmRatio > 0 && !layer.fmIndex.empty())
            p = wrap01(p + layer.fmIndex.at(t) * std::sin(kTwoPi * modPhase) / kTwoPi);
        double x = 0;
        switch (layer.wave) {
        case Wave::Sine:
            x = std::sin(kTwoPi * p);
            break;
        case Wave::Saw:
            x = 2.0 * p - 1.0 - polyBlep(p, step);
            break;
        case Wave::Square:
            // The second correction sits on the falling edge: with duty 0.25, p = 0.25 wraps to 0
            // there.
            x = (p < layer.duty ? 1.0 : -1.0) + polyBlep(p, step) -
                polyBlep(wrap01(p + 1.0 - layer.duty), step);
            break;
        case Wave::Triangle:
            x = 4.0 * std::fabs(p - 0.5) - 1.0;
            break;
        case Wave::Noise:
            if (layer.freq.empty()) held = noise.next();
            x = held;
            break;
        }
        phase += freq * dt;
        // At 4410 Hz and a rate of 44100 the phase wraps about every ten frames, and noise then
        // takes its next value.
        if (phase >= 1.0) {
            phase = wrap01(phase);
            if (layer.wave == Wave::Noise) held = noise.next();
        }
        modPhase = wrap01(modPhase + freq * layer.fmRatio * dt);
        if (!layer.lowpass.empty()) {
            // Chamberlin state-variable filter; the cutoff is kept below a
            // sixth of the rate, where this form stays stable.
            double cutoff = std::min(layer.lowpass.at(t, true), rate / 6.0);
            // At the highest cutoff, rate / 6, this is 2 * sin(pi / 6) = 1.
            double f = 2.0 * std::sin(kTwoPi * 0.5 * cutoff * dt);
            double damping = 1.0 / std::max(layer.resonance, 0.5);
            // The order matters: low uses the previous band, high needs the new low, and band
            // needs that high.
            low += f * band;
            double high = x - low - damping * band;
            band += f * high;
            x = low;
        }
        if (hpCoef > 0) {
            hpOut = hpCoef * (hpOut + x - hpPrevIn);
            hpPrevIn = x;
            x = hpOut;
        }
        if (layer.drive > 0) x = std::tanh(layer.drive * x) / driveNorm;
        double amp = layer.amp.empty() ? 1.0 : layer.amp.at(t);
        out[i] += static_cast<float>(x * amp * layer.gain);
    }
}

} // namespace

double Breakpoints::at(double seconds, bool exponential) const {
    if (points.empty()) return 0;
    if (seconds <= points.front().first) return points.front().second;
    for (size_t k = 1; k < points.size(); ++k) {
        const auto& [t1, v1] = points[k];
        // Strictly less, so two points at the same time form a jump and their zero distance never
        // becomes a divisor.
        if (seconds < t1) {
            const auto& [t0, v0] = points[k - 1];
            double u = (seconds - t0) / (t1 - t0);
            // Halfway from 100 to 400 this gives 200, where the straight line gives 250.
            if (exponential && v0 > 0 && v1 > 0) return v0 * std::pow(v1 / v0, u);
            return v0 + (v1 - v0) * u;
        }
    }
    return points.back().second;
}

std::vector<float> renderVoice(const SynthVoice& voice) {
    size_t frames = static_cast<size_t>(std::max(0.0, std::round(voice.length * voice.rate)));
    std::vector<float> out(frames, 0.0f);
    uint32_t seed = voice.seed;
    for (const SynthLayer& layer : voice.layers) {
        renderLayer(layer, voice.rate, seed, out);
        // The seed moves on after layers without noise too, so inserting a layer changes the noise
        // of those behind it.
        seed = seed * 1664525u + 1013904223u; // each layer its own noise
    }
    // Pulse waves and asymmetric envelopes leave a DC offset, which would
    // waste headroom and click when the sound starts; a 20 Hz one-pole
    // high-pass takes it out without touching anything audible.
    const double coef = 1.0 / (1.0 + 6.283185307179586 * 20.0 / voice.rate);
    double y = 0, previous = 0;
    for (float& f : out) {
        y = coef * (y + f - previous);
        previous = f;
        f = static_cast<float>(y);
    }
    return out;
}

std::vector<int16_t> toPcm16(const std::vector<float>& frames, double peak, int rate) {
    float loudest = 0;
    for (float f : frames) loudest = std::max(loudest, std::fabs(f));
    double scale = loudest > 0 ? peak * 32767.0 / loudest : 0;
    size_t fade = std::min(frames.size(), static_cast<size_t>(rate / 500));
    std::vector<int16_t> pcm(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        double v = frames[i] * scale;
        size_t left = frames.size() - i;
        // The last frame has left = 1 and is multiplied by 0; at 44100 the first faded one gets
        // 87/88. With fade 0 the test never holds, so nothing is divided by zero.
        if (left <= fade) v *= static_cast<double>(left - 1) / static_cast<double>(fade);
        pcm[i] = static_cast<int16_t>(std::clamp(std::lround(v), -32767L, 32767L));
    }
    return pcm;
}
