// The row blur behind the glow filter (GmGfx::applyFilter): every pixel
// becomes half itself plus the average of the 2^shift pixels around it,
// saturated at 255 per component.
//
// Works on 32-bit bitmaps (red in bits 16-23, green 8-15, blue 0-7) and keeps
// all three components of a pixel together in one 32-bit word.
#pragma once

#include <allegro.h>

inline constexpr int kMaxGlowShift = 5;

// Blurs every row of src into dst (same size, 32 bits per pixel, 1 <= shift
// <= kMaxGlowShift). The window of pixel x spans src pixels x - half to
// x + half - 1 (half = 2^shift / 2); dst pixels closer than half to either
// edge are not written, and nothing is written when the bitmap is too narrow
// (W - half <= 2^shift) or too low (H <= 2^shift).
void blurRows(BITMAP* src, BITMAP* dst, int shift);
