// SPDX-License-Identifier: MIT
#include "drivers/WebSound.h"

#include "drivers/DriverRecord.h"

#include <allegro/internal/aintern.h>

#include <cstdlib>
#include <vector>

namespace {
constexpr int kSoundId = AL_ID('W', 'E', 'B', 'A');
int gRate = 44100;
bool gMixing = false;
std::vector<int16_t> gBuffer;
WebSoundFigures gFigures;

DIGI_DRIVER gSound;

// Playback only: requests for an input driver are refused here and again in soundInit.
int soundDetect(int input) {
    return input ? FALSE : TRUE;
}

int soundInit(int input, int voices) {
    if (input) return -1;
    _sound_bits = 16;
    _sound_stereo = TRUE;
    _sound_freq = gRate;
    // Passed by address below, because the mixer may lower the count to what it can handle.
    gSound.voices = voices;
    // The size is in samples, not frames: 512 stereo frames are 1024 samples. gMixing is set only
    // once this succeeds, so webSoundMix cannot reach a mixer that failed to start.
    if (_mixer_init(kSoundChunkFrames * 2, gRate, TRUE, TRUE, &gSound.voices) != 0) return -1;
    gMixing = true;
    return 0;
}

void soundExit(int input) {
    if (input) return;
    // From here webSoundMix returns null, and webSoundRate accepts a new rate for the next
    // soundInit.
    gMixing = false;
    _mixer_exit();
}

int bufferSize() {
    return kSoundChunkFrames;
}

int voicesSounding() {
    int sounding = 0;
    for (int voice = 0; voice < VIRTUAL_VOICES; ++voice)
        if (voice_check(voice)) ++sounding;
    return sounding;
}

// The voices are Allegro's mixer's, exactly as its OSS and ALSA drivers
// list them; only the set-up and the output differ.
_DRIVER_INFO gList[2];
void fill() {
    nameDriver(gSound, kSoundId, "Web Audio");
    gSound.max_voices = MIXER_MAX_SFX;
    gSound.def_voices = MIXER_DEF_SFX;
    gSound.detect = soundDetect;
    gSound.init = soundInit;
    gSound.exit = soundExit;
    gSound.buffer_size = bufferSize;
    gSound.init_voice = _mixer_init_voice;
    gSound.release_voice = _mixer_release_voice;
    gSound.start_voice = _mixer_start_voice;
    gSound.stop_voice = _mixer_stop_voice;
    gSound.loop_voice = _mixer_loop_voice;
    gSound.get_position = _mixer_get_position;
    gSound.set_position = _mixer_set_position;
    gSound.get_volume = _mixer_get_volume;
    gSound.set_volume = _mixer_set_volume;
    gSound.ramp_volume = _mixer_ramp_volume;
    gSound.stop_volume_ramp = _mixer_stop_volume_ramp;
    gSound.get_frequency = _mixer_get_frequency;
    gSound.set_frequency = _mixer_set_frequency;
    gSound.sweep_frequency = _mixer_sweep_frequency;
    gSound.stop_frequency_sweep = _mixer_stop_frequency_sweep;
    gSound.get_pan = _mixer_get_pan;
    gSound.set_pan = _mixer_set_pan;
    gSound.sweep_pan = _mixer_sweep_pan;
    gSound.stop_pan_sweep = _mixer_stop_pan_sweep;
    gSound.set_echo = _mixer_set_echo;
    gSound.set_tremolo = _mixer_set_tremolo;
    gSound.set_vibrato = _mixer_set_vibrato;
    listOnly(gList, gSound);
}
const FillAtStart gFilled(fill);
} // namespace

_DRIVER_INFO* webSoundDrivers() {
    return gList;
}

void webSoundRate(int hz) {
    // The mixer is set up for one rate, so a change while it runs is ignored. A value out of range
    // leaves the earlier rate: 7999 keeps the initial 44100.
    if (!gMixing && hz >= 8000 && hz <= 192000) gRate = hz;
}

const int16_t* webSoundMix(int chunks) {
    if (!gMixing || chunks <= 0) return nullptr;
    const size_t chunkSamples = static_cast<size_t>(kSoundChunkFrames) * 2;
    // Resizing may move the storage, which ends the life of the pointer returned before. Two
    // chunks need 2048 samples, the second starting at index 1024.
    gBuffer.resize(chunkSamples * static_cast<size_t>(chunks));
    for (int i = 0; i < chunks; ++i) {
        int16_t* chunk = gBuffer.data() + chunkSamples * static_cast<size_t>(i);
        // Counted before mixing, since a voice that ends within this chunk could be missed
        // afterwards.
        const int sounding = voicesSounding();
        if (sounding > gFigures.voicesPeak) gFigures.voicesPeak = sounding;
        // Fills exactly one chunk, the size given to _mixer_init, hence the loop. TRUE asks for
        // signed samples.
        _mix_some_samples(reinterpret_cast<uintptr_t>(chunk), 0, TRUE);
        for (size_t s = 0; s < chunkSamples; ++s) {
            // Widened to int first, because the magnitude of -32768 does not fit in 16 bits;
            // samplePeak can therefore reach 32768.
            const int magnitude = std::abs(static_cast<int>(chunk[s]));
            if (magnitude > gFigures.samplePeak) gFigures.samplePeak = magnitude;
        }
        gFigures.framesMixed += kSoundChunkFrames;
    }
    return gBuffer.data();
}

WebSoundFigures webSoundTakePeaks() {
    // Copied before the reset so that the caller gets the old peaks; framesMixed is left to keep
    // counting.
    const WebSoundFigures figures = gFigures;
    gFigures.voicesPeak = 0;
    gFigures.samplePeak = 0;
    return figures;
}
