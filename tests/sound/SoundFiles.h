// SPDX-License-Identifier: MIT
// Small sound files made by the tests themselves: a mono 16-bit WAV and a
// one-pattern four-channel MOD song with a square-wave sample.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline void putLE(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> makeWav(int frames) {
    std::vector<uint8_t> b;
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    putLE(b, 36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    putLE(b, 16, 4);
    putLE(b, 1, 2);     // PCM
    putLE(b, 1, 2);     // mono
    putLE(b, 22050, 4); // rate
    putLE(b, 22050 * 2, 4);
    putLE(b, 2, 2);
    putLE(b, 16, 2);
    tag("data");
    putLE(b, frames * 2, 4);
    for (int i = 0; i < frames; ++i) putLE(b, static_cast<uint16_t>((i & 32) ? 8000 : -8000), 2);
    return b;
}

// A song of one pattern that plays C-3 on channel 0 and loops forever.
inline std::vector<uint8_t> makeMod() {
    std::vector<uint8_t> b(20, 0);
    const int sampleWords = 64;
    for (int s = 0; s < 31; ++s) {
        std::vector<uint8_t> header(30, 0);
        if (s == 0) {
            header[22] = 0;
            header[23] = sampleWords;
            header[25] = 64;          // volume
            header[29] = sampleWords; // loop the whole sample
        }
        b.insert(b.end(), header.begin(), header.end());
    }
    b.push_back(1);   // song length
    b.push_back(127); // restart byte
    for (int i = 0; i < 128; ++i) b.push_back(0);
    for (char c : {'M', '.', 'K', '.'}) b.push_back(static_cast<uint8_t>(c));
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const int period = 214; // C-3
    pattern[0] = static_cast<uint8_t>(period >> 8);
    pattern[1] = static_cast<uint8_t>(period & 0xFF);
    pattern[2] = 0x10; // sample 1, no effect
    b.insert(b.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < sampleWords * 2; ++i)
        b.push_back(static_cast<uint8_t>((i & 8) ? 100 : -100));
    return b;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}
