// SPDX-License-Identifier: MIT
// Readable art sources for the sprite sheet: text files of named pixel maps
// drawn with characters, and a legend that gives each character its colour.
//
//   # a comment; blank lines are skipped
//   color k 24 20 36        character k is red 24, green 20, blue 36
//   color . clear           character . is transparent
//   map hero_rise 16 16     a map 16 wide, 16 high; exactly 16 rows follow,
//   ....kk..........        each exactly 16 characters of the legend
//   end
//
// Every file of a folder shares one legend; names are unique across files.
#pragma once

#include <map>
#include <string>
#include <vector>

inline constexpr int kClear = -1;

struct PixelMap {
    int w = 0;
    int h = 0;
    std::vector<int> pixels; // 0xRRGGBB, or kClear

    int at(int x, int y) const { return pixels[static_cast<size_t>(y * w + x)]; }
};

struct ArtBook {
    std::map<char, int> legend;
    std::map<std::string, PixelMap> maps;

    // The named map; throws std::runtime_error naming it when it is missing.
    const PixelMap& get(const std::string& name) const;
};

// Reads every *.txt of folder (in name order) into book. Throws
// std::runtime_error with file and line on any malformed line.
void readArtFolder(const std::string& folder, ArtBook& book);
