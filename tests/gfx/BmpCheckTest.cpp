// SPDX-License-Identifier: MIT
#include "HeadlessGfx.h"
#include "gfx/BmpCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
// Saves real 30x20 bitmaps through Allegro, damages copies of their bytes, and expects
// checkBmpFile to accept the originals and refuse the copies. savedBmp returns the bytes of a
// written file, put32 overwrites one header field, and check puts bytes back on disk for the
// checker and removes them afterwards. Each damage starts from a fresh copy, so a refusal comes
// from that one change.
std::vector<char> savedBmp(int depth) {
    startHeadlessAllegro();
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i] = RGB{static_cast<unsigned char>(i / 4), 0, 0, 0};
    BITMAP* b = create_bitmap_ex(depth, 30, 20);
    clear_to_color(b, 5);
    std::string path = testing::TempDir() + "good.bmp";
    save_bitmap(path.c_str(), b, pal);
    destroy_bitmap(b);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Stores v lowest byte first, as BMP fields are: 300 becomes 2C 01 00 00. Four bytes must exist
// from at onward.
void put32(std::vector<char>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
}

bool check(const std::vector<char>& data, std::string* why) {
    std::string path = testing::TempDir() + "check.bmp";
    // The temporary stream closes at the end of this statement, so the data is on disk before the
    // checker opens the file.
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<long>(data.size()));
    bool ok = checkBmpFile(path.c_str(), why);
    std::remove(path.c_str());
    return ok;
}
} // namespace

TEST(BmpCheck, AcceptsWhatAllegroWritesAndRefusesDamagedHeaders) {
    for (int depth : {8, 24}) {
        std::vector<char> good = savedBmp(depth);
        std::string why;
        EXPECT_TRUE(check(good, &why)) << depth << ": " << why;

        struct Damage {
            const char* what;
            size_t at;
            uint32_t value;
            const char* reason;
        } damages[] = {
            {"magic", 0, 0x4D42 + 1, "not a BMP file"},
            {"header size", 14, 108, "unsupported BMP header"},
            {"width", 18, 0, "image size out of range"},
            {"huge width", 18, 100000, "image size out of range"},
            {"negative height", 22, 0xFFFFFFF0u, "image size out of range"},
            {"run-length compression", 30, 1, "compressed pixels"},
            {"pixel offset in the headers", 10, 20, "pixels overlap the headers or palette"},
            {"pixels past the end", 10, 5000, "pixel data cut short"},
        };
        // Offset 20 falls inside the 54 header bytes. Offset 5000 is past both files: 54 + 1024 +
        // 640 bytes at depth 8, 54 + 1840 at depth 24.
        for (const auto& d : damages) {
            std::vector<char> bad = good;
            // The magic is two bytes long, so put32 here would also overwrite part of the file
            // size.
            if (d.at == 0) {
                bad[1] = 'X';
            } else {
                put32(bad, d.at, d.value);
            }
            EXPECT_FALSE(check(bad, &why)) << depth << " " << d.what;
            EXPECT_EQ(why, d.reason) << depth << " " << d.what;
        }
        std::vector<char> cut(good.begin(), good.end() - 10);
        EXPECT_FALSE(check(cut, &why));
        EXPECT_EQ(why, "pixel data cut short");
        std::vector<char> stub(good.begin(), good.begin() + 30);
        EXPECT_FALSE(check(stub, &why));
    }
    std::vector<char> eight = savedBmp(8);
    put32(eight, 46, 300); // more palette entries than 8 bits can index
    std::string why;
    EXPECT_FALSE(check(eight, &why));
    EXPECT_EQ(why, "palette larger than the depth allows");
}
