// SPDX-License-Identifier: MIT
// Bounds-checked reader over a module file image held in memory. Every read
// the loaders make goes through it: a read that would pass the end of the
// image returns zeros and marks the reader as failed instead of touching
// memory outside the image, so a damaged file can never be read past its end.
//
// The position is 64-bit and may be moved past the end (file headers carry
// 32-bit sizes that are added to it); it only fails once something is read
// there. Used by the XM and MOD loaders.
#pragma once

#include <cstdint>
#include <cstring>

class ModReader {
  public:
    ModReader(const void* image, int size)
        : data_(static_cast<const uint8_t*>(image)), size_(image && size > 0 ? size : 0) {}

    int64_t size() const { return size_; }
    int64_t pos() const { return pos_; }
    // Bytes from the position to the end of the image (0 when past it).
    int64_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
    bool has(int64_t n) const { return n >= 0 && n <= remaining(); }
    // False once any read has gone past the end.
    bool ok() const { return ok_; }

    void seek(int64_t pos) { pos_ = pos < 0 ? size_ : pos; }
    void skip(int64_t n) { seek(pos_ + n); }

    // The next n bytes, advancing past them; null (and failed) if they are
    // not all inside the image.
    const uint8_t* take(int64_t n) {
        if (!has(n)) {
            ok_ = false;
            pos_ = size_;
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    uint16_t le16() {
        const uint8_t* p = take(2);
        return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
    }
    uint32_t le32() {
        const uint8_t* p = take(4);
        return p ? static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24 : 0;
    }
    uint16_t be16() {
        const uint8_t* p = take(2);
        return p ? static_cast<uint16_t>(p[0] << 8 | p[1]) : 0;
    }

    // Copies n bytes; on a short image the destination is zero-filled.
    void bytes(void* dst, int64_t n) {
        const uint8_t* p = take(n);
        if (p)
            std::memcpy(dst, p, static_cast<size_t>(n));
        else
            std::memset(dst, 0, static_cast<size_t>(n));
    }

    // A fixed-width name field of n bytes into dst (n + 1 chars), always
    // terminated; the stored bytes are kept as they are.
    void text(char* dst, int n) {
        bytes(dst, n);
        dst[n] = '\0';
    }

  private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
    bool ok_ = true;
};
