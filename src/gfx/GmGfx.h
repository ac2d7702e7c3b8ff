// SPDX-License-Identifier: MIT
// The display and the frame: checks the desktop's colour depth, opens the
// window (or a full-screen mode), owns the back buffer every task draws into,
// the work buffer of the glow filter and the sprite sheet, and once per frame
// paces, shows and clears the back buffer.
//
// GmMain creates it first among the subsystems and deletes it at shutdown;
// the main loop calls present() once per pass; the background calls
// applyFilter(). The stage steers iFade, iFilterRatio and iClearColor and
// reads spriteSheet and iPalette.
//
// Both buffers are the visible image plus a 32-pixel margin on every side:
// the visible image is the rectangle (32, 32) to (32 + iWidth, 32 + iHeight).
//
// With the W option (settings windowScale >= 0) the display is opened by
// openScaledDisplay and every frame is shown scaled by iScale at
// (iImageX, iImageY); without it the image goes to the screen's left edge,
// centred vertically and unscaled, as it always has.
#pragma once

#include "gfx/DisplayScale.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>

#include <functional>
#include <string>

class GmGfx {
  public:
    static constexpr int kMargin = 32;
    static constexpr int kMinColorDepth = 24;
    static constexpr int kPaletteSize = 8;
    static constexpr const char* kSpriteSheetPath = "data/sprite.bmp";

    // Opens the display and loads the sprite sheet; null on any failure
    // (whatever was made is destroyed, the messages are already printed).
    static GmGfx* createN();

    GmGfx();
    ~GmGfx();
    GmGfx(const GmGfx&) = delete;
    GmGfx& operator=(const GmGfx&) = delete;

    // Paces, shows and clears one frame. Called by the main loop once a pass.
    void present();
    // The horizontal glow: blurs the back buffer into the work buffer and
    // swaps the two. Called by the background's draw.
    void applyFilter();

    // The steps of set-up and present, each usable without a display.
    // Both buffers in iColorDepth at iWidth/iHeight plus the margin, black; -1 on failure.
    int createBuffers();
    // Loads the sheet from path in iColorDepth (see SpriteSheet.cpp); 0, -3 or -5.
    int loadSpriteSheet(const char* path);
    // iPalette from the sheet's pixels (8..15, 0); iClearColor = iPalette[0].
    void readPalette();
    // Waits for the frame's turn: vsync, or sleeping until a tick has passed.
    void paceFrame();
    // Clears the back buffer for the next frame according to iFade.
    void clearForNextFrame();
    // The colour of the clear: iClearColor moved iFade/255 of the way to white.
    int fadedClearColor() const;

    // Shows the visible image of the back buffer with "PAUSED" over it, on the
    // screen only: the back buffer (and with it the glow's trails) is not
    // touched. Called by the play control when a game pauses. During play the
    // back buffer is never cleared, so it still holds the frame last shown.
    void showPaused();
    // The next frame waits for a tick from now, not from the frame before a
    // pause (which would show it at once, marked late).
    void restartPacing();
    // The screen layout of the W option: scale and place every frame.
    void useScaledLayout(const ImagePlacement& placement);
    // Puts text over the next frame on the screen only, at (x, y) of the back
    // buffer: the back buffer, and with it the glow's trails, qbreplay's
    // --image and the page's image(), never get it, as with "PAUSED". The
    // stage marks a fast-forwarded replay this way, so that a replay's
    // frames are the same however fast it is watched. present() clears it.
    void markScreen(int x, int y, int colour, const char* text);

    // What pacing calls to wait (vsync; sleeping until the clock moves on from
    // the value given); tests replace them with clock-driving stubs.
    void (*waitForRetrace)();
    void (*sleepUntilTick)(int seenMs);
    // Told of every frame present() shows, with the back buffer before it is
    // cleared for the next one: qbreplay's --image and the browser build's
    // image() take the visible image from here. Empty: nobody listens.
    std::function<void(const BITMAP* shown)> frameShown;

    int iLastFrameMs;
    int iWidth;
    int iHeight;
    BITMAP* backBuffer;
    BITMAP* workBuffer;
    BITMAP* spriteSheet;
    int iRefreshRate;
    int iFrameMs;
    int iColorDepth;
    int iFilterRatio;
    int iFade;
    int iClearColor;
    int iPalette[kPaletteSize];
    // The W option's layout; iScale 1 and no scaled layout without it.
    bool scaledLayout = false;
    int iScale = 1;
    int iImageX = 0;
    int iImageY = 0;
    // The scaled frame, built in memory and sent to the screen in one blit.
    BITMAP* scaledBuffer = nullptr;
    // The paused picture: the last frame with "PAUSED" on it.
    BITMAP* pausedImage = nullptr;
    // The layout of the screen's pixels, as the display driver chose it when
    // the mode was set. Every other bitmap is in the game's layout; where the
    // two differ, each frame is converted on its way to the screen.
    PixelLayout screenPixelLayout = kGamePixelLayout;

  private:
    struct ScreenMark {
        int x = 0;
        int y = 0;
        int colour = 0;
        std::string text;
    };

    int setup();
    int openDisplay();
    int openDisplayModeOrScaled();
    void showFrame();
    // Shows the iWidth x iHeight image at (sx, sy) of source in the layout.
    void showImage(BITMAP* source, int sx, int sy);
    // screenImage holding that image (made on first use); null without memory.
    BITMAP* copyToScreenImage(BITMAP* source, int sx, int sy);

    ScreenMark screenMark_;
    // The frame as it goes to the screen: with the screen's marks, in the
    // screen's layout. Used only when either is needed.
    BITMAP* screenImage_ = nullptr;
};

// The Allegro calls that choose the display mode, replaceable in tests.
struct DisplayModeCalls {
    int (*setGfxMode)(int card, int w, int h, int vw, int vh);
    int (*setSwitchMode)(int mode);
};

// Opens full screen (the asked size when larger than 320x240, then 640x480)
// when windowed is 0, and falls back to a window of width x height, which
// keeps running in the background. 0, or the negative code of the failed call.
int openDisplayMode(int windowed, int width, int height, const DisplayModeCalls& calls);

// First screen row of the visible image: centred vertically, left-aligned.
inline int frameTopRow(int screenHeight, int backBufferHeight) {
    return (screenHeight >> 1) - ((backBufferHeight - 2 * GmGfx::kMargin) >> 1);
}
