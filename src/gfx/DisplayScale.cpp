// SPDX-License-Identifier: MIT
#include "gfx/DisplayScale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Enlarges an image by a whole factor for a window or a full screen, and opens the matching
// display mode. openScaledDisplay tries full screen when asked, falls back to a window, and
// reports corner and factor in an ImagePlacement. It reaches the platform only through the
// ScaledDisplayCalls it is given; allegroScaledDisplayCalls supplies Allegro's own. blitScaled
// does the enlarging, for a corner and factor its caller passes in.
int fitWindowScale(int desktopW, int desktopH, int imageW, int imageH) {
    int scale = 1;
    for (int n = 2; n <= kMaxScale; ++n) {
        // Compared as n * image * 100 <= desktop * 90 to stay in whole numbers.
        const bool fits = static_cast<long long>(n) * imageW * 100 <=
                              static_cast<long long>(desktopW) * kWindowFitPercent &&
                          static_cast<long long>(n) * imageH * 100 <=
                              static_cast<long long>(desktopH) * kWindowFitPercent;
        // The last n that fits wins, and 1 stands even if the image itself does not fit. At 90
        // percent, a 320x240 image on an 800x600 desktop gets 2: 480 lines are within 540, 720 are
        // not.
        if (fits) scale = n;
    }
    return scale;
}

int fitScreenScale(int screenW, int screenH, int imageW, int imageH) {
    if (imageW <= 0 || imageH <= 0) return 1;
    // Whole division rounds down, and the tighter side decides: 1920x1080 over 320x240 gives
    // min(6, 4) = 4. No margin is kept here, unlike for a window.
    return std::max(1, std::min(screenW / imageW, screenH / imageH));
}

ImagePlacement centreImage(int screenW, int screenH, int imageW, int imageH, int scale) {
    ImagePlacement at;
    at.scale = scale;
    // A screen smaller than the image gets its top-left part, never a
    // negative corner.
    at.x = std::max(0, (screenW - imageW * scale) / 2);
    // At scale 4, a 320x240 image on a 1920x1080 screen gets the corner (320, 60).
    at.y = std::max(0, (screenH - imageH * scale) / 2);
    return at;
}

namespace {
int openFullScreen(int imageW, int imageH, int depth, const ScaledDisplayCalls& calls,
                   ImagePlacement* placement) {
    std::vector<ScreenSize> tries;
    int w = 0, h = 0;
    // The desktop's own size goes first, ahead of the listed modes, provided the image fits in it.
    if (calls.desktopSize(&w, &h) == 0 && w >= imageW && h >= imageH) tries.push_back({w, h});
    for (const ScreenSize& mode : calls.fullScreenModes(depth)) {
        if (mode.w < imageW || mode.h < imageH) continue;
        // Skips sizes already queued, so a mode that was refused is not tried a second time.
        const bool tried = std::any_of(tries.begin(), tries.end(), [&](const ScreenSize& t) {
            return t.w == mode.w && t.h == mode.h;
        });
        if (!tried) tries.push_back(mode);
    }
    for (const ScreenSize& mode : tries) {
        // placement is written only after a mode has opened, so when all are refused it is
        // untouched and the window fallback can fill it.
        if (calls.setGfxMode(GFX_AUTODETECT_FULLSCREEN, mode.w, mode.h, 0, 0) < 0) continue;
        *placement = centreImage(mode.w, mode.h, imageW, imageH,
                                 fitScreenScale(mode.w, mode.h, imageW, imageH));
        // Focus changes are reported in this mode too (for the pause); a
        // refusal only means they are not.
        calls.setSwitchMode(SWITCH_BACKGROUND);
        return 0;
    }
    return -1;
}
} // namespace

int openScaledDisplay(int windowed, int windowScale, int imageW, int imageH, int depth,
                      const ScaledDisplayCalls& calls, ImagePlacement* placement) {
    // Any nonzero windowed, -1 included, goes straight to the window.
    if (windowed == 0 && openFullScreen(imageW, imageH, depth, calls, placement) == 0) return 0;
    int scale = windowScale;
    // Zero or a negative scale means the largest that fits the desktop, or 1 when the desktop size
    // cannot be read.
    if (scale <= 0) {
        int w = 0, h = 0;
        scale = calls.desktopSize(&w, &h) == 0 ? fitWindowScale(w, h, imageW, imageH) : 1;
    }
    scale = std::min(scale, kMaxScale);
    int result = -1;
    // A refused size is retried one step smaller, down to 1; if that fails too, its negative
    // result goes back to the caller.
    for (; scale >= 1; --scale) {
        result = calls.setGfxMode(GFX_AUTODETECT_WINDOWED, imageW * scale, imageH * scale, 0, 0);
        if (result >= 0) break;
    }
    if (result < 0) return result;
    placement->x = placement->y = 0;
    placement->scale = scale;
    // The game keeps running while the window is in the background.
    result = calls.setSwitchMode(SWITCH_BACKGROUND);
    // Unlike in full screen, a refused switch mode is returned as a failure here, although the
    // window is open and placement is filled.
    return result < 0 ? result : 0;
}

namespace {
int allegroDesktopSize(int* w, int* h) {
    return get_desktop_resolution(w, h);
}

std::vector<ScreenSize> allegroFullScreenModes(int depth) {
    std::vector<ScreenSize> modes;
#ifdef GFX_XWINDOWS_FULLSCREEN
    // Only builds with the X11 driver can list modes; elsewhere the list stays empty and the
    // desktop size is the only full-screen candidate.
    GFX_MODE_LIST* list = get_gfx_mode_list(GFX_XWINDOWS_FULLSCREEN);
    if (list) {
        for (int i = 0; i < list->num_modes; ++i)
            if (list->mode[i].bpp == depth)
                modes.push_back({list->mode[i].width, list->mode[i].height});
        destroy_gfx_mode_list(list);
    }
#else
    (void)depth;
#endif
    // Largest area first, since openFullScreen takes the first mode that opens.
    std::sort(modes.begin(), modes.end(), [](const ScreenSize& a, const ScreenSize& b) {
        return static_cast<long long>(a.w) * a.h > static_cast<long long>(b.w) * b.h;
    });
    return modes;
}
} // namespace

ScaledDisplayCalls allegroScaledDisplayCalls() {
    return {set_gfx_mode, set_display_switch_mode, allegroDesktopSize, allegroFullScreenModes};
}

void blitScaled(BITMAP* source, int sx, int sy, int w, int h, BITMAP* dest, int dx, int dy, int n) {
    if (n <= 1) {
        blit(source, dest, sx, sy, dx, dy, w, h);
        return;
    }
    // The direct path treats row pointers as arrays of 32-bit pixels, so both bitmaps must be in
    // memory at that depth. It does no clipping: the source area and the n times larger target
    // area must lie inside their bitmaps.
    const bool plain = is_memory_bitmap(source) && is_memory_bitmap(dest) &&
                       bitmap_color_depth(source) == 32 && bitmap_color_depth(dest) == 32;
    if (!plain) {
        stretch_blit(source, dest, sx, sy, w, h, dx, dy, w * n, h * n);
        return;
    }
    // One widened row per source row, then copied to the n - 1 rows below:
    // each destination pixel is written once, the copies run at memcpy speed.
    const size_t rowBytes = static_cast<size_t>(w) * n * sizeof(uint32_t);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source->line[sy + y]) + sx;
        auto* first = reinterpret_cast<uint32_t*>(dest->line[dy + y * n]) + dx;
        uint32_t* out = first;
        for (int x = 0; x < w; ++x) {
            const uint32_t pixel = in[x];
            // With n = 3, pixels A B become A A A B B B, and the finished row is then copied to
            // the two rows below.
            for (int k = 0; k < n; ++k) *out++ = pixel;
        }
        for (int k = 1; k < n; ++k)
            std::memcpy(reinterpret_cast<uint32_t*>(dest->line[dy + y * n + k]) + dx, first,
                        rowBytes);
    }
}
