// SPDX-License-Identifier: MIT
// Conversion steps every loaded song goes through, shared by the XM and MOD
// loaders, so that playback reads sample data and envelope tables as they are.
#pragma once

#include "sound/modplayer/ModContext.h"

namespace modplayer {

// Frames written after a sample's end: a looped sample repeats its loop
// start there, an unlooped one gets a 255-frame fade-out and one guard frame.
// A buffer for a sample of `bytes` stored bytes needs this much extra room
// (XM ping-pong loops also need their loop length again, for the mirror).
constexpr int kSampleGuardBytes = 512; // 16-bit: 256 frames after the end
constexpr int kFadeFrames = 255;

// Turns the stored bytes in sample.data into playable frames. On entry
// `length`, `loopStart` and `loopLength` are in bytes and fileType says the
// loop kind (bits 0-1) and, for XM, 16-bit data (bit 4). `xm` selects the XM
// rules: delta-coded data, 16-bit samples and ping-pong loops. On return the
// fields are in frames and mixFlags is set. The buffer must hold the stored
// bytes plus the room described above.
void prepareSample(ModSample& sample, bool xm);

// Builds an XM instrument's 325-entry envelope table from its points and
// turns the sustain and loop point numbers into tick positions; a single
// point gives a constant table. Does nothing while the envelope is off. Point counts and point
// numbers must already be clamped to 12 and 11.
void buildEnvelope(ModEnvPoint (&points)[MOD_ENV_POINTS], int numPoints, int& sustain,
                   int& loopStart, int& loopEnd, int& flags, uint8_t (&table)[MOD_ENV_TICKS]);

} // namespace modplayer
