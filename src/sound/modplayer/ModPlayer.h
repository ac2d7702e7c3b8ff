// SPDX-License-Identifier: MIT
// The module player's functions. Every one takes the song context it works
// on; except MOD__Create they return -1 (all bits set) on success and 0 on
// failure, and 0 at once for a null context.
//
// Callers: the music stream (sound/YMod), the modrender tool, the tests, the
// fuzzer and the benchmark. The player is plain C++ and never touches
// Allegro: output goes to a caller-supplied buffer.
#pragma once

#include "sound/modplayer/ModContext.h"

// --- Song model and loading ------------------------------------------------

// A new, empty context (songType 0, loop and autoGain on, rate 44100, unity
// master volume), or null when memory is short.
ModContext* MOD__Create();

// Clears the context, then loads the image as XM, else as MOD. On success the
// song is rewound (MOD__Reset) and -1 returned; on failure the context stays
// empty, 0 is returned and ctx->loadError says why (MOD_LOAD_*). The image
// is only read.
int MOD__Load(ModContext* ctx, const void* image, int size);

// Format loaders: -1 on success; on any failure they clear the context and
// return 0. songType is set by MOD__Load, not by these.
int MOD__LoadXM(ModContext* ctx, const void* image, int size);
int MOD__LoadMOD(ModContext* ctx, const void* image, int size);

// Frees every pattern, instrument and sample; songType becomes 0.
int MOD__Clear(ModContext* ctx);

// MOD__Clear, then frees the context itself.
int MOD__Free(ModContext* ctx);

// --- Playback ----------------------------------------------------------------

// Rewinds the song to order 0, row 0 with every channel silent. 0 without a
// song.
int MOD__Reset(ModContext* ctx);

// Output rate in Hz (44100 when hz is not positive); used from the next tick.
int MOD__SetRate(ModContext* ctx, int hz);

// -1: the song loops at its end; 0: it restarts from order 0 after one silent
// tick.
int MOD__SetLoop(ModContext* ctx, int flag);

// Master volume 0..255 (255 is unity minus 1/256).
int MOD__SetVolume(ModContext* ctx, int v);

// Nonzero turns automatic gain control on.
int MOD__SetAutoGain(ModContext* ctx, int flag);

// Writes `frames` stereo frames to `out` (two unsigned 16-bit values per
// frame, left first, little-endian), advancing the song tick by tick. 0 and
// nothing written without a song.
int MOD__Render(ModContext* ctx, void* out, int frames);

// Period (quarter Amiga units, 20.12) of a note index at a finetune, by the
// song's frequency table. 0 for a null context.
int MOD__NotePeriod(ModContext* ctx, int finetune, int note);

// The note index whose period at this finetune lies nearest to `period`.
// 0 for a null context.
int MOD__NearestNote(ModContext* ctx, int period, int finetune);

// Clears every channel's pattern-loop state.
int MOD__ClearPatternLoops(ModContext* ctx);

// --- Mixing ------------------------------------------------------------------

// Mixes `frames` output frames from the channels' current state, in runs of at
// most 256 frames (same output format as MOD__Render). 0 without writing when
// ctx or out is null or no song is loaded.
int MOD__Mix(ModContext* ctx, void* out, int frames);
