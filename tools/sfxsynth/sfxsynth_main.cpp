// SPDX-License-Identifier: MIT
// sfxsynth: renders one sound-effect parameter file to a 16-bit mono WAV.
//
//   sfxsynth INPUT.sfx OUTPUT.wav
//
// Run by the build (assets/sound.cmake) for every effect in assets/sfx/.
#include "VoiceParser.h"
#include "WavWriter.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sfxsynth INPUT.sfx OUTPUT.wav\n");
        return 2;
    }
    try {
        SynthVoice voice = parseSfxText(readParamFile(argv[1]));
        std::vector<int16_t> pcm = toPcm16(renderVoice(voice), voice.peak, voice.rate);
        if (!writeBinaryFile(argv[2], makeWav16Mono(pcm, voice.rate))) {
            std::fprintf(stderr, "sfxsynth: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const ParamError& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
