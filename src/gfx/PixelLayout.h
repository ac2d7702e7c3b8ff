// SPDX-License-Identifier: MIT
// The game's one layout of true-colour pixels: in a 32-bit (or 24-bit)
// pixel, red in bits 16-23, green in bits 8-15 and blue in bits 0-7, alpha
// in bits 24-31. The glow filter's masks and carries and copyRgba rely on
// it, and every build must draw the same words for the same frame.
//
// Allegro keeps the layout in globals that makecol, getr and the loaders
// use, and leaves setting them to the graphics driver; without one (the
// SYSTEM_NONE driver of qbreplay, the hall, the tools, the tests) its own
// default puts red in the low byte. Every entry therefore sets the game's
// layout once, before it makes its first true-colour bitmap:
//  - headless entries through installHeadlessAllegro();
//  - the native window in GmGfx, right after the display mode is set: the
//    driver has then put the screen's own layout in the globals, which GmGfx
//    keeps (screenPixelLayout) and converts to when it shows a frame;
//  - the browser's screen driver in its init.
#pragma once

#include <allegro.h>

struct PixelLayout {
    int redShift;
    int greenShift;
    int blueShift;
    bool operator==(const PixelLayout&) const = default;
};

inline constexpr PixelLayout kGamePixelLayout{16, 8, 0};

// Puts the game's layout into Allegro's 24- and 32-bit colour globals.
void useGamePixelLayout();

// The layout Allegro's colour functions use now at depth (24 or 32).
PixelLayout currentPixelLayout(int depth);

// install_allegro(SYSTEM_NONE, &errno, atexit), then useGamePixelLayout().
// Returns install_allegro's result (0 on success).
int installHeadlessAllegro();

// A colour drawn in the current layout, as the world's checksums take it:
// red in bits 0-7, green in 8-15, blue in 16-23, the top byte as it is. The
// checksums hash the colours of shapes and texts; taking them in one fixed
// order keeps every checksum file ever written valid, whatever the layout.
int checksumColour(int colour);

// Rewrites the pixels of the w x h rectangle at (x, y) of bmp (24 or 32 bits
// per pixel) from layout `from` into layout `to`, in place.
void convertPixelLayout(BITMAP* bmp, int x, int y, int w, int h, PixelLayout from, PixelLayout to);
