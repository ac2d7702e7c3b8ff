// SPDX-License-Identifier: MIT
#include "WavWriter.h"

#include <cstdio>

namespace {

// Assembles a WAV image in memory and writes byte vectors to disk. makeWav16Mono appends its
// fields strictly in file order. put16 sends the low byte first and put32 the low half first, so
// the image is little-endian on any host.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

} // namespace

std::vector<uint8_t> makeWav16Mono(const std::vector<int16_t>& frames, int rate) {
    const uint32_t dataBytes = static_cast<uint32_t>(frames.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 100 frames
    // give 200 data bytes and a size of 236.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);                              // chunk size of plain PCM
    put16(out, 1);                               // PCM
    put16(out, 1);                               // mono
    put32(out, static_cast<uint32_t>(rate));     // frames per second
    put32(out, static_cast<uint32_t>(rate) * 2); // bytes per second
    put16(out, 2);                               // bytes per frame
    put16(out, 16);                              // bits per sample
    putTag(out, "data");
    put32(out, dataBytes);
    for (int16_t f : frames) put16(out, static_cast<uint16_t>(f));
    return out;
}

bool writeBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose flushes the buffer, so a full disk may show only here; it stands left of the && to
    // run even after a short write.
    ok = (std::fclose(fp) == 0) && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}
