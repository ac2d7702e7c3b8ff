// SPDX-License-Identifier: MIT
// The game's only source of randomness: four seeded streams of a tiny
// rotate-multiply-add generator, so that a replay with the same seed and the
// same button events reproduces a game exactly. Every caller uses stream 0.
#pragma once

#include <cstdint>

// Advances stream 0..3 and returns a value from 0 to 32767; any other stream
// number returns 0 and changes nothing.
int randNext(int stream);

// Seeds all four streams from one value (seed, seed + 1234567, ...).
void randSeed(int seed);

// The current state of stream 0..3 (0 for any other number), for the replay
// runner's per-frame checksum of the world; reading it changes nothing.
uint32_t randState(int stream);
