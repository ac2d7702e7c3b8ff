// SPDX-License-Identifier: MIT
// The row blur behind the glow filter (GmGfx::applyFilter): every pixel
// becomes half itself plus the average of the 2^shift pixels around it,
// saturated at 255 per component.
//
// Works on 32-bit bitmaps (red in bits 16-23, green 8-15, blue 0-7) and keeps
// all three components of a pixel together in one 32-bit word. Every row is
// blurred on its own; where the processor has AVX2 (checked once at run
// time) eight rows go through at once, one in each lane, with exactly the
// results of the plain row-by-row form, which does the rest and serves
// machines without it.
#pragma once

#include <allegro.h>

inline constexpr int kMaxGlowShift = 5;

// Blurs every row of src into dst (same size, 32 bits per pixel, 1 <= shift
// <= kMaxGlowShift). The window of pixel x spans src pixels x - half to
// x + half - 1 (half = 2^shift / 2); dst pixels closer than half to either
// edge are not written, and nothing is written when the bitmap is too narrow
// (W - half <= 2^shift) or too low (H <= 2^shift).
void blurRows(BITMAP* src, BITMAP* dst, int shift);

// Turns the eight-rows-at-a-time form off (or back on where the processor
// has it), so that tests and the benchmark can hold both forms side by side.
void useVectorGlow(bool on);
