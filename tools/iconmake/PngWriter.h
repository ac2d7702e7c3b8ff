// SPDX-License-Identifier: MIT
// Writes 8-bit RGBA pixels as a PNG file (one IDAT chunk, no interlace).
// Used by iconmake for the desktop icons; Allegro 4 itself writes no PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgba holds width * height pixels, four bytes each, row after row. Returns
// true when the whole file was written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
