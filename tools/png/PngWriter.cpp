// SPDX-License-Identifier: MIT
#include "PngWriter.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace {
// Most significant byte first: 256 becomes 0, 0, 1, 0.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk is its length, its four-letter type, the data and a CRC of type and data.
void addChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    // The length counts the data alone, without type or CRC; IEND therefore stores 0.
    putBigEndian(file, static_cast<uint32_t>(data.size()));
    // Kept as an offset because the inserts below may reallocate the vector and invalidate a
    // pointer.
    const size_t typeAt = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    uLong crc = crc32(0L, file.data() + typeAt, static_cast<uInt>(4 + data.size()));
    putBigEndian(file, static_cast<uint32_t>(crc));
}
} // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        return false;
    // Every row starts with its filter byte: 0, the row as it is.
    std::vector<uint8_t> rows;
    // Each packed row is stride + 1 bytes: a 16 x 16 image has a stride of 64 and gives 16 * 65 =
    // 1040 bytes to compress.
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), rgba.begin() + y * stride, rgba.begin() + (y + 1) * stride);
    }
    // packedSize goes into compress2 as the buffer's capacity, which compressBound makes large
    // enough for the worst case, and comes back as the bytes used; the resize below cuts off the
    // rest.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return false;
    packed.resize(packedSize);

    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> file(signature, signature + sizeof signature);
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    // 8 bits per channel, colour type 6 (RGBA), deflate, filter set 0, no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    addChunk(file, "IHDR", header);
    addChunk(file, "IDAT", packed);
    addChunk(file, "IEND", {});

    // Opened only once the whole image is in memory, so bad dimensions or a failed compression
    // leave an existing file untouched. The pointer closes the file on the early return after a
    // short write.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                        std::fclose);
    if (!out) return false;
    if (std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) return false;
    // release() hands the file over so that it is closed once and the result of that close,
    // including the final flush, reaches the caller.
    return std::fclose(out.release()) == 0;
}
