// SPDX-License-Identifier: MIT
#include "gfx/GmGfx.h"

#include "core/Clock.h"
#include "core/GmSettings.h"
#include "gfx/FocusWatch.h"
#include "gfx/GlowFilter.h"
#include "gfx/SpriteSheet.h"

#include <cstdio>
#include <new>
#include <utility>

namespace {
void defaultVsync() {
    vsync();
}

int checkDesktopDepth(int depth) {
    if (depth >= GmGfx::kMinColorDepth) return 0;
    allegro_message("ERROR: display_color_depth = %d\n (needs %dbit or greater to run.)", depth,
                    GmGfx::kMinColorDepth);
    std::printf("ERROR: desktop_color_depth (%d) \n", depth);
    return -1;
}
} // namespace

int openDisplayMode(int windowed, int width, int height, const DisplayModeCalls& calls) {
    if (windowed == 0) {
        bool larger = width > 320 || height > 240;
        int w = larger ? width : 320;
        int h = larger ? height : 240;
        if (calls.setGfxMode(GFX_AUTODETECT_FULLSCREEN, w, h, 0, 0) >= 0) return 0;
        if (calls.setGfxMode(GFX_AUTODETECT_FULLSCREEN, 640, 480, 0, 0) >= 0) return 0;
    }
    int result = calls.setGfxMode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0);
    if (result < 0) return result;
    // The game keeps running while the window is in the background.
    result = calls.setSwitchMode(SWITCH_BACKGROUND);
    if (result < 0) return result;
    return 0;
}

GmGfx* GmGfx::createN() {
    GmGfx* gfx = new (std::nothrow) GmGfx;
    if (!gfx) return nullptr;
    if (gfx->setup() != 0) {
        delete gfx;
        return nullptr;
    }
    return gfx;
}

GmGfx::GmGfx()
    : waitForRetrace(defaultVsync), sleepUntilTick(sleepUntilTickAfter), iLastFrameMs(0), iWidth(0),
      iHeight(0), backBuffer(nullptr), workBuffer(nullptr), spriteSheet(nullptr), iRefreshRate(0),
      iFrameMs(16), iColorDepth(0), iFilterRatio(1), iFade(0), iClearColor(0), iPalette{} {}

GmGfx::~GmGfx() {
    if (backBuffer) destroy_bitmap(backBuffer);
    if (workBuffer) destroy_bitmap(workBuffer);
    if (spriteSheet) destroy_bitmap(spriteSheet);
    if (scaledBuffer) destroy_bitmap(scaledBuffer);
    if (pausedImage) destroy_bitmap(pausedImage);
    if (screenImage_) destroy_bitmap(screenImage_);
}

int GmGfx::setup() {
    int depth = desktop_color_depth();
    if (int result = checkDesktopDepth(depth)) return result;
    iColorDepth = depth;
    std::printf("color_depth = %d \n", iColorDepth);
    set_color_depth(iColorDepth);
    request_refresh_rate(60);

    if (int result = openDisplay()) return result;
    // A 640x480 full-screen fallback still shows the image at the logical size.
    iWidth = gSettings->width;
    iHeight = gSettings->height;
    std::printf("gfx_mode width = %d, height = %d \n", iWidth, iHeight);
    // Without the callback a lost focus simply goes unnoticed.
    watchFocus();

    iRefreshRate = get_refresh_rate();
    std::printf("refresh rate = %d \n", iRefreshRate);
    if (iRefreshRate != 60) {
        iRefreshRate = 0;
        std::printf(" (to wait for vsync, set the refresh rate of your Display to 60Hz.)\n");
    }
    iFrameMs = 16;

    if (int result = createBuffers()) return result;
    if (int result = loadSpriteSheet(kSpriteSheetPath)) return result;
    iFilterRatio = iColorDepth == 32 ? gSettings->filterRatio : 0;
    iFade = 0;
    readPalette();
    if (scaledLayout && iScale > 1) {
        scaledBuffer = create_bitmap_ex(iColorDepth, iWidth * iScale, iHeight * iScale);
        if (!scaledBuffer) return -1;
    }
    iLastFrameMs = getTickMs();
    return 0;
}

int GmGfx::openDisplay() {
    if (int result = openDisplayModeOrScaled()) return result;
    // The driver has set Allegro's pixel layout to the screen's own (an X
    // visual may keep red in the low byte). The game's bitmaps keep the
    // game's layout all the same, and frames are converted when shown.
    screenPixelLayout = currentPixelLayout(iColorDepth);
    useGamePixelLayout();
    if (screenPixelLayout != kGamePixelLayout)
        std::printf("screen pixels: red at bit %d, green at %d, blue at %d, converted when shown\n",
                    screenPixelLayout.redShift, screenPixelLayout.greenShift,
                    screenPixelLayout.blueShift);
    return 0;
}

int GmGfx::openDisplayModeOrScaled() {
    if (gSettings->windowScale < 0) {
        const DisplayModeCalls calls{set_gfx_mode, set_display_switch_mode};
        return openDisplayMode(gSettings->windowed, gSettings->width, gSettings->height, calls);
    }
    ImagePlacement placement;
    if (int result = openScaledDisplay(gSettings->windowed, gSettings->windowScale,
                                       gSettings->width, gSettings->height, iColorDepth,
                                       allegroScaledDisplayCalls(), &placement))
        return result;
    useScaledLayout(placement);
    std::printf("screen %dx%d, image scaled %d times at (%d, %d)\n", SCREEN_W, SCREEN_H, iScale,
                iImageX, iImageY);
    // The borders around a centred image stay black.
    clear_to_color(screen, makecol(0, 0, 0));
    return 0;
}

void GmGfx::useScaledLayout(const ImagePlacement& placement) {
    scaledLayout = true;
    iScale = placement.scale;
    iImageX = placement.x;
    iImageY = placement.y;
}

int GmGfx::createBuffers() {
    backBuffer = create_bitmap_ex(iColorDepth, iWidth + 2 * kMargin, iHeight + 2 * kMargin);
    if (!backBuffer) return -1;
    workBuffer = create_bitmap_ex(iColorDepth, iWidth + 2 * kMargin, iHeight + 2 * kMargin);
    if (!workBuffer) return -1;
    int black = makecol_depth(iColorDepth, 0, 0, 0);
    rectfill(backBuffer, 0, 0, backBuffer->w, backBuffer->h, black);
    rectfill(workBuffer, 0, 0, backBuffer->w, backBuffer->h, black);
    return 0;
}

int GmGfx::loadSpriteSheet(const char* path) {
    return loadSpriteSheetFile(path, iColorDepth, &spriteSheet);
}

void GmGfx::readPalette() {
    for (int i = 0; i < kPaletteSize; ++i) iPalette[i] = getpixel(spriteSheet, 8 + i, 0);
    iClearColor = iPalette[0];
}

void GmGfx::present() {
    paceFrame();
    iLastFrameMs = getTickMs();
    showFrame();
    if (frameShown) frameShown(backBuffer);
    clearForNextFrame();
}

void GmGfx::paceFrame() {
    int now = getTickMs();
    // After the clock has wrapped around, the frame goes out at once.
    if (iLastFrameMs > now) return;
    if (iRefreshRate == 60) {
        if (getTickMs() > iLastFrameMs + iFrameMs) {
            // Two ticks or more since the last frame: mark it late, skip the wait.
            textprintf_ex(backBuffer, font, kMargin, kMargin, makecol(255, 255, 0), -1, "!");
        } else {
            waitForRetrace();
        }
    } else {
        // Sleep until the timer moves the clock on, so the frame leaves on the
        // tick it is due; giving up the time slice in a loop (rest(0)) never
        // sleeps and kept a core busy in the scheduler.
        for (int now = getTickMs(); now < iLastFrameMs + iFrameMs; now = getTickMs())
            sleepUntilTick(now);
    }
}

void GmGfx::markScreen(int x, int y, int colour, const char* text) {
    screenMark_ = {x, y, colour, text};
}

void GmGfx::showFrame() {
    BITMAP* marked = nullptr;
    if (!screenMark_.text.empty() && screen)
        marked = copyToScreenImage(backBuffer, kMargin, kMargin);
    if (marked) {
        textout_ex(marked, font, screenMark_.text.c_str(), screenMark_.x - kMargin,
                   screenMark_.y - kMargin, screenMark_.colour, -1);
        showImage(marked, 0, 0);
    } else {
        showImage(backBuffer, kMargin, kMargin);
    }
    screenMark_.text.clear();
}

BITMAP* GmGfx::copyToScreenImage(BITMAP* source, int sx, int sy) {
    if (!screenImage_) screenImage_ = create_bitmap_ex(iColorDepth, iWidth, iHeight);
    if (screenImage_ && source != screenImage_)
        blit(source, screenImage_, sx, sy, 0, 0, iWidth, iHeight);
    return screenImage_;
}

void GmGfx::showImage(BITMAP* source, int sx, int sy) {
    // Without a display (tests, tools) there is nothing to show.
    if (!screen) return;
    if (screenPixelLayout != kGamePixelLayout) {
        if (BITMAP* converted = copyToScreenImage(source, sx, sy)) {
            convertPixelLayout(converted, 0, 0, iWidth, iHeight, kGamePixelLayout,
                               screenPixelLayout);
            source = converted;
            sx = sy = 0;
        }
    }
    acquire_screen();
    if (!scaledLayout) {
        blit(source, screen, sx, sy, 0, frameTopRow(SCREEN_H, backBuffer->h), iWidth, iHeight);
    } else if (!scaledBuffer) {
        blit(source, screen, sx, sy, iImageX, iImageY, iWidth, iHeight);
    } else {
        // Scaled in memory first: the screen then takes one plain blit.
        blitScaled(source, sx, sy, iWidth, iHeight, scaledBuffer, 0, 0, iScale);
        blit(scaledBuffer, screen, 0, 0, iImageX, iImageY, scaledBuffer->w, scaledBuffer->h);
    }
    release_screen();
}

void GmGfx::showPaused() {
    if (!pausedImage) pausedImage = create_bitmap_ex(iColorDepth, iWidth, iHeight);
    if (!pausedImage) return;
    blit(backBuffer, pausedImage, kMargin, kMargin, 0, 0, iWidth, iHeight);
    // A dark band keeps the word readable over any picture; it sits above
    // the middle, where the camera keeps the player.
    const int cx = iWidth / 2, cy = iHeight / 3;
    rectfill(pausedImage, cx - 40, cy - 10, cx + 39, cy + 9, makecol_depth(iColorDepth, 0, 0, 0));
    rect(pausedImage, cx - 40, cy - 10, cx + 39, cy + 9, makecol_depth(iColorDepth, 192, 192, 128));
    textout_centre_ex(pausedImage, font, "PAUSED", cx, cy - 4,
                      makecol_depth(iColorDepth, 255, 255, 255), -1);
    showImage(pausedImage, 0, 0);
}

void GmGfx::restartPacing() {
    iLastFrameMs = getTickMs();
}

int GmGfx::fadedClearColor() const {
    if (iFade <= 0) return iClearColor;
    auto toWhite = [this](int v) { return v + (255 - v) * iFade / 255; };
    return makecol(toWhite(getr(iClearColor)), toWhite(getg(iClearColor)),
                   toWhite(getb(iClearColor)));
}

void GmGfx::clearForNextFrame() {
    // A negative fade keeps the image: the next frame draws over this one.
    if (iFade < 0) return;
    rectfill(backBuffer, 0, 0, backBuffer->w, backBuffer->h, fadedClearColor());
}

void GmGfx::applyFilter() {
    // A negative strength, reachable from the command line, is taken as off.
    if (iFilterRatio <= 0 || iColorDepth != 32) return;
    int shift = iFilterRatio > kMaxGlowShift ? kMaxGlowShift : iFilterRatio;
    // The right and bottom edges fall outside the bitmap: this paints the top
    // row and the left column, which frame the blurred image.
    rect(backBuffer, 0, 0, backBuffer->w, backBuffer->h, iClearColor);
    blurRows(backBuffer, workBuffer, shift);
    std::swap(backBuffer, workBuffer);
}
