// SPDX-License-Identifier: MIT
// Copies a rectangle of a 32-bit bitmap out as 8-bit RGBA bytes (red, green,
// blue, then alpha 255), the layout of a PNG file and of a browser's
// ImageData. The pixels are read in Allegro's current 32-bit layout (the
// game's, see PixelLayout.h).
//
// Used by qbreplay's --image and by the browser build, which shows the
// frames on a canvas and hands them to its tests.
#pragma once

#include <allegro.h>

#include <cstdint>

// out holds w * h * 4 bytes; the rectangle lies inside the bitmap.
void copyRgba(const BITMAP* source, int x, int y, int w, int h, uint8_t* out);
