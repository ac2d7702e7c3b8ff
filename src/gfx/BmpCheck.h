// SPDX-License-Identifier: MIT
// A check of a BMP file's header before Allegro's loader sees it. The loader
// trusts the header (sizes, offsets, compressed runs) and can crash or run
// away on a damaged file, so the sprite-sheet loading hands it only files
// whose header is consistent and whose pixel data is all there.
//
// Accepted: "BM", the 40-byte Windows information header, one plane,
// uncompressed (BI_RGB) pixels of 1, 4, 8, 16, 24 or 32 bits, a bottom-up
// image of 1 to kBmpMaxSide pixels a side, a palette that fits the depth and
// lies between the headers and the pixels, and every pixel row in the file.
#pragma once

#include <string>

inline constexpr int kBmpMaxSide = 4096;

// True when the file at path is such a BMP; otherwise false with the reason
// in *why.
bool checkBmpFile(const char* path, std::string* why);
