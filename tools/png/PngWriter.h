// SPDX-License-Identifier: MIT
// Writes 8-bit RGBA pixels as a PNG file (one IDAT chunk, no interlace).
// Used by iconmake for the desktop icons and by qbreplay for --image;
// Allegro 4 itself writes no PNG. Only IHDR, IDAT and IEND are written: no
// colour-space chunk (gAMA, cHRM, iCCP) for a viewer to adjust by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgba holds width * height pixels, four bytes each, row after row. Returns
// true when the whole file was written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
