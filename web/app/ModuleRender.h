// SPDX-License-Identifier: MIT
// Renders the start of a module through the module player compiled into the
// page, as modrender (tools/modrender) renders it: the player set up the
// same way (the rate, the song's jumps followed), fed in pieces that end on
// the song's ticks, the unsigned samples turned signed as in a WAV file.
// Comparing the two outputs tells whether the browser build's player (its
// plain mixing kernels, where the native one may take AVX2 paths) sounds
// the same. The page's test interface calls it.
#pragma once

#include <cstdint>
#include <vector>

// Signed 16-bit stereo samples, left then right; empty when the file is not
// a module the player loads.
std::vector<int16_t> renderModule(const char* path, int seconds, int rate);
