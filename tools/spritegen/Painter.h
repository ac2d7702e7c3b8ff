// SPDX-License-Identifier: MIT
// Drawing helpers of the sprite-sheet builder, all on 32-bit memory bitmaps
// whose transparent pixels hold Allegro's mask colour (magenta).
#pragma once

#include "ArtBook.h"

#include <allegro.h>

#include <string>

// Allegro's mask colour, magenta in every 32-bit layout.
inline const int kMask = makecol32(255, 0, 255);

// A 32-bit pixel in the layout Allegro uses for the running system.
inline int rgb(int r, int g, int b) {
    return makecol32(r, g, b);
}
// A pixel-map colour (0xRRGGBB) as a pixel.
inline int pixelOf(int packed) {
    return rgb(packed >> 16 & 0xFF, packed >> 8 & 0xFF, packed & 0xFF);
}
// a + (b - a) * num / den per component.
int mixColor(int a, int b, int num, int den);

// Copies the opaque pixels of map to (x, y), mirrored left to right or
// flipped upside down when asked.
void stampMap(BITMAP* dst, const PixelMap& map, int x, int y, bool mirror = false,
              bool flip = false);

// Gives every clear pixel of the rectangle that touches an opaque one (four
// neighbours, or eight with diagonals) the outline colour.
void outlineRect(BITMAP* bmp, int x, int y, int w, int h, int colour, bool diagonals);

// Copies the rectangle (sx, sy, w, h) mirrored to (dx, dy).
void mirrorCopy(BITMAP* bmp, int sx, int sy, int w, int h, int dx, int dy);

// Lettering drawn with the glyph maps "glyph_<c>" ('#' pixels are ink).
struct LetterStyle {
    int scale = 2;
    int spacing = 1;       // glyph pixels between letters
    int top = 0xFFFFFF;    // fill colour at the top of a letter...
    int bottom = 0xFFFFFF; // ...fading to this at its bottom
    int outline = 0;
    int shadow = -1; // colour of a shadow one scaled pixel down-right; -1 none
};
// Width in sheet pixels of text drawn in style (outline not counted).
int textWidth(const ArtBook& book, const std::string& text, const LetterStyle& style);
// Draws text with its top-left glyph corner at (x, y).
void drawLetters(BITMAP* dst, const ArtBook& book, const std::string& text, int x, int y,
                 const LetterStyle& style);
