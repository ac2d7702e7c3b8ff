// SPDX-License-Identifier: MIT
// Whole-number scaling of the 320x240 image on today's screens (option W):
// which scale a window or a full screen takes, where the image sits, the
// display mode that is opened for it, and the scaled copy of the image.
//
// GmGfx calls openScaledDisplay at set-up when the W option was given (and
// only then: without it the display is opened by openDisplayMode exactly as
// before), and blitScaled once a frame. The arithmetic is kept apart from
// Allegro so that the tests can run it for any desktop.
#pragma once

#include <allegro.h>

#include <vector>

// Where the scaled image lands on the screen: its top-left corner and the
// size of one source pixel, a scale by scale block.
struct ImagePlacement {
    int x = 0;
    int y = 0;
    int scale = 1;
};

// The share of the desktop a fitted window may cover, in percent: the rest is
// left for the panel and the title bar.
inline constexpr int kWindowFitPercent = 90;
inline constexpr int kMaxScale = 8;

// Largest n from 1 to kMaxScale whose n-times window fits in 90 % of the
// desktop's width and height; 1 when not even the plain image fits.
int fitWindowScale(int desktopW, int desktopH, int imageW, int imageH);
// Largest n >= 1 whose n-times image fits the whole screen; 1 when none does.
int fitScreenScale(int screenW, int screenH, int imageW, int imageH);
// The image at that scale, centred on the screen (black borders around it).
ImagePlacement centreImage(int screenW, int screenH, int imageW, int imageH, int scale);

struct ScreenSize {
    int w;
    int h;
};

// The Allegro calls that the scaled display needs, replaceable in tests.
struct ScaledDisplayCalls {
    int (*setGfxMode)(int card, int w, int h, int vw, int vh);
    int (*setSwitchMode)(int mode);
    // 0 and the size, or nonzero when the desktop cannot be asked.
    int (*desktopSize)(int* w, int* h);
    // The full-screen modes on offer at the colour depth, largest first.
    std::vector<ScreenSize> (*fullScreenModes)(int depth);
};

// Opens the display for a W option (windowScale 0 = fit, 1..8). Full screen
// (windowed 0) asks for the desktop's own resolution, then each mode on offer
// that holds the image, and shows the image at the largest scale that fits,
// centred; when no full-screen mode opens, or without F, it opens a window
// of windowScale times the image (the largest that fits the desktop for 0),
// stepping down to smaller windows if one is refused. Windows keep running in
// the background. 0 and the placement, or the negative code of the last call.
int openScaledDisplay(int windowed, int windowScale, int imageW, int imageH, int depth,
                      const ScaledDisplayCalls& calls, ImagePlacement* placement);

// The calls above as Allegro makes them.
ScaledDisplayCalls allegroScaledDisplayCalls();

// Copies the w x h image at (sx, sy) of source to dest at (dx, dy) with every
// pixel an n by n block (nearest neighbour, no blending). dest must hold it.
// 32-bit memory bitmaps take a row-copying loop; anything else stretch_blit.
void blitScaled(BITMAP* source, int sx, int sy, int w, int h, BITMAP* dest, int dx, int dy, int n);
