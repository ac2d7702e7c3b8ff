// SPDX-License-Identifier: MIT
// RIFF/WAVE writer for 16-bit PCM mono sounds, the format the game's effects
// are stored in (Allegro's load_sample reads it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The complete file image: 44-byte header ("RIFF", "WAVE", a 16-byte "fmt "
// chunk for PCM, one channel, 16 bits, and the "data" chunk).
std::vector<uint8_t> makeWav16Mono(const std::vector<int16_t>& frames, int rate);

// Writes bytes to path; returns false when the file cannot be written.
bool writeBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes);
