// SPDX-License-Identifier: MIT
#include "VoiceParser.h"

#include <cmath>

namespace {

// Builds a SynthVoice from key lines, checking the values as they are read. parseSfxText feeds the
// lines in order to applyVoiceKey, which handles the keys of the whole voice and passes the others
// to applyLayerKey for the most recently opened layer. That makes line order matter: a layer key
// belongs to the last 'layer' line above it. An unknown key comes back as false and a bad value
// throws. checkVoice runs once all lines are in.
Breakpoints parseBreakpoints(const ParamLine& line, bool positive) {
    if (line.words.size() < 2)
        throw ParamError(line.number, "'" + line.words[0] + "' needs seconds:value points");
    Breakpoints bp;
    for (size_t i = 1; i < line.words.size(); ++i) {
        const std::string& word = line.words[i];
        // Only the first colon splits, so in 0:1:2 the value part is 1:2, which parseReal rejects.
        size_t colon = word.find(':');
        if (colon == std::string::npos)
            throw ParamError(line.number, "'" + word + "' is not a seconds:value point");
        double t = parseReal(word.substr(0, colon), line.number);
        double v = parseReal(word.substr(colon + 1), line.number);
        // Equal times pass, which allows a sudden jump: 0:200 0.1:200 0.1:400 holds 200 and
        // switches to 400 at 0.1 seconds.
        if (t < 0 || (!bp.points.empty() && t < bp.points.back().first))
            throw ParamError(line.number, "point times must not go back ('" + word + "')");
        // Pitch and cutoff are interpolated exponentially, which works only between values above
        // zero.
        if (positive && v <= 0)
            throw ParamError(line.number, "'" + line.words[0] + "' values must be above 0");
        bp.points.emplace_back(t, v);
    }
    return bp;
}

Wave parseWave(const ParamLine& line) {
    expectArgs(line, 1);
    const std::string& w = line.words[1];
    if (w == "sine") return Wave::Sine;
    if (w == "square") return Wave::Square;
    if (w == "saw") return Wave::Saw;
    if (w == "triangle") return Wave::Triangle;
    if (w == "noise") return Wave::Noise;
    throw ParamError(line.number, "unknown wave '" + w + "'");
}

double realArg(const ParamLine& line, double min, double max) {
    expectArgs(line, 1);
    double v = parseReal(line.words[1], line.number);
    // Both limits are allowed values. parseReal has already refused nan, which would slip through
    // these comparisons.
    if (v < min || v > max)
        throw ParamError(line.number, "'" + line.words[0] + "' must lie in " + std::to_string(min) +
                                          ".." + std::to_string(max));
    return v;
}

// Returns false only for a key it does not know. A repeated key replaces the earlier setting,
// including a whole list of points.
bool applyLayerKey(SynthLayer& layer, const ParamLine& line) {
    const std::string& key = line.words[0];
    if (key == "wave")
        layer.wave = parseWave(line);
    else if (key == "duty")
        layer.duty = realArg(line, 0.01, 0.99);
    else if (key == "freq")
        layer.freq = parseBreakpoints(line, true);
    else if (key == "amp")
        layer.amp = parseBreakpoints(line, false);
    else if (key == "lowpass")
        layer.lowpass = parseBreakpoints(line, true);
    else if (key == "resonance")
        layer.resonance = realArg(line, 0.5, 20);
    else if (key == "highpass")
        layer.highpass = realArg(line, 0, 20000);
    else if (key == "fm")
        layer.fmRatio = realArg(line, 0, 64);
    else if (key == "index")
        layer.fmIndex = parseBreakpoints(line, false);
    else if (key == "start")
        layer.start = realArg(line, 0, 60);
    else if (key == "gain")
        layer.gain = realArg(line, -16, 16);
    else if (key == "drive")
        layer.drive = realArg(line, 0, 100);
    else if (key == "vibrato") {
        // Rate comes first, then depth: 'vibrato 5 0.5' swings the pitch by half a semitone each
        // way, five times a second.
        expectArgs(line, 2);
        layer.vibratoRate = parseReal(line.words[1], line.number);
        layer.vibratoDepth = parseReal(line.words[2], line.number);
    } else
        return false;
    return true;
}

} // namespace

bool applyVoiceKey(SynthVoice& voice, const ParamLine& line) {
    const std::string& key = line.words[0];
    if (key == "length")
        voice.length = realArg(line, 0.001, 60);
    else if (key == "rate")
        voice.rate = intArg(line, 4000, 192000);
    else if (key == "peak")
        voice.peak = realArg(line, 0.01, 1);
    else if (key == "seed")
        voice.seed = static_cast<uint32_t>(intArg(line, 0, 2147483647));
    else if (key == "layer") {
        expectArgs(line, 0);
        // The new layer starts from the defaults in SynthLayer and inherits nothing from the one
        // before.
        voice.layers.emplace_back();
    } else {
        // The probe takes the setting when no layer is open yet, so a misplaced layer key can be
        // told from an unknown one and gets its own message.
        SynthLayer probe;
        bool isLayerKey = applyLayerKey(voice.layers.empty() ? probe : voice.layers.back(), line);
        if (isLayerKey && voice.layers.empty())
            throw ParamError(line.number, "'" + key + "' comes before the first 'layer'");
        return isLayerKey;
    }
    return true;
}

void checkVoice(const SynthVoice& voice, int line) {
    if (voice.layers.empty()) throw ParamError(line, "the sound has no layer");
    // Noise may omit freq, as it then draws a new value every frame; any other wave would stand
    // still at frequency 0.
    for (const SynthLayer& layer : voice.layers)
        if (layer.wave != Wave::Noise && layer.freq.empty())
            throw ParamError(line, "an oscillator layer has no 'freq'");
}

SynthVoice parseSfxText(const std::string& text) {
    SynthVoice voice;
    for (const ParamLine& line : splitParamText(text))
        if (!applyVoiceKey(voice, line))
            throw ParamError(line.number, "unknown key '" + line.words[0] + "'");
    checkVoice(voice, 1);
    return voice;
}
