// SPDX-License-Identifier: MIT
// The browser's digital sound driver: Allegro's own software mixer (the one
// its Unix drivers feed to the sound card) mixes every voice, the game's
// effects and its music stream alike, into 16-bit stereo chunks, and the
// page pulls those chunks into Web Audio. Nothing plays by itself: the page
// asks for as many chunks as its audio output is about to need, so the
// mixer runs on the page's one thread, between frames, and a suspended
// audio output (no key pressed yet, hidden tab) simply stops asking.
//
// The page tells the driver its output rate before the game installs its
// sound (webSoundRate); the driver is always there, so a browser without
// Web Audio plays the game in silence instead of failing to start it.
#pragma once

#include <allegro.h>

#include <cstdint>

_DRIVER_INFO* webSoundDrivers();

// Frames (left/right pairs) in one mixed chunk.
constexpr int kSoundChunkFrames = 512;

// The rate the mixer runs at; only before install_sound.
void webSoundRate(int hz);
// Mixes chunks * kSoundChunkFrames frames into a buffer of the driver's
// (signed 16-bit, interleaved) and returns it; null before install_sound.
// The buffer is valid until the next call.
const int16_t* webSoundMix(int chunks);

// What the page reports about the sound: the frames mixed since the start,
// the most voices sounding in any chunk and the largest sample magnitude
// since the last webSoundTakePeaks, which resets those two.
struct WebSoundFigures {
    long long framesMixed = 0;
    int voicesPeak = 0;
    int samplePeak = 0;
};
WebSoundFigures webSoundTakePeaks();
