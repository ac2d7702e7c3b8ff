// SPDX-License-Identifier: MIT
#include "gfx/BmpCheck.h"

#include "core/RegularFile.h"

#include <cstdint>
#include <cstdio>

namespace {
// Reads the first 54 bytes and the length of a BMP file, closes it, then tests the header fields.
// The order matters: format and dimensions are bounded first, because the palette and pixel
// extents are computed from them. Each failed test leaves through refuse, which passes on the
// reason and returns false.
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

// Builds the value from little-endian bytes by shifting, so neither the machine's byte order nor
// the alignment of p matters.
uint32_t u32(const unsigned char* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int32_t s32(const unsigned char* p) {
    return static_cast<int32_t>(u32(p));
}
uint16_t u16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool refuse(std::string* why, const char* reason) {
    // A caller that needs no reason may pass null.
    if (why) *why = reason;
    return false;
}
} // namespace

bool checkBmpFile(const char* path, std::string* why) {
    FILE* f = openRegularFile(path);
    if (!f) return refuse(why, "cannot be opened, or not a regular file");
    unsigned char h[kFileHeaderSize + kInfoHeaderSize];
    size_t got = std::fread(h, 1, sizeof h, f);
    long long fileSize = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
    std::fclose(f);
    if (got != sizeof h || fileSize < 0) return refuse(why, "too short for a BMP header");
    if (h[0] != 'B' || h[1] != 'M') return refuse(why, "not a BMP file");

    const unsigned char* info = h + kFileHeaderSize;
    uint32_t pixelOffset = u32(h + 10);
    uint32_t infoSize = u32(info);
    int32_t width = s32(info + 4);
    int32_t height = s32(info + 8);
    uint16_t planes = u16(info + 12);
    uint16_t bits = u16(info + 14);
    uint32_t compression = u32(info + 16);
    uint32_t coloursUsed = u32(info + 32);

    if (infoSize != kInfoHeaderSize) return refuse(why, "unsupported BMP header");
    if (planes != 1) return refuse(why, "not one colour plane");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse(why, "unsupported bits per pixel");
    if (compression != 0) return refuse(why, "compressed pixels");
    // The upper bound also keeps the size arithmetic below small. A negative height, which marks a
    // top-down image, is refused here.
    if (width < 1 || width > kBmpMaxSide || height < 1 || height > kBmpMaxSide)
        return refuse(why, "image size out of range");

    long long paletteEntries = 0;
    if (bits <= 8) {
        long long most = 1LL << bits;
        if (coloursUsed > most) return refuse(why, "palette larger than the depth allows");
        // Zero colours used means a full palette: at 8 bits that is 256 entries, so the pixels may
        // start at 54 + 1024 = 1078 at the earliest.
        paletteEntries = coloursUsed ? coloursUsed : most;
    }
    long long paletteEnd = kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntries;
    if (pixelOffset < paletteEnd) return refuse(why, "pixels overlap the headers or palette");
    // Rows are padded to whole 32-bit words.
    long long rowBytes = (static_cast<long long>(width) * bits + 31) / 32 * 4;
    // Three pixels of 24 bits fill 9 bytes, padded to 12; two such rows starting at 54 need a file
    // of at least 78 bytes. Extra bytes at the end are accepted.
    if (pixelOffset + rowBytes * height > fileSize) return refuse(why, "pixel data cut short");
    return true;
}
