// Headless graphics for the tests: Allegro under SYSTEM_NONE (memory bitmaps,
// drawing, fixed maths; no display, no timer), a fresh settings record with
// the start-up defaults, and a GmGfx whose buffers exist without a screen.
#pragma once

#include "core/GmSettings.h"
#include "gfx/GmGfx.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

inline void startHeadlessAllegro() {
    static bool started = false;
    if (!started) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        started = true;
    }
    set_color_depth(32);
}

inline GmSettings* freshSettings() {
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;
    return gSettings;
}

// A GmGfx with back and work buffers of (width + 64) x (height + 64) at depth.
inline std::unique_ptr<GmGfx> headlessGfx(int width = 320, int height = 240, int depth = 32) {
    auto gfx = std::make_unique<GmGfx>();
    gfx->iColorDepth = depth;
    gfx->iWidth = width;
    gfx->iHeight = height;
    if (gfx->createBuffers() != 0) return nullptr;
    return gfx;
}

// The raw 32-bit word of a pixel, as the glow filter reads and writes it.
inline uint32_t& word(BITMAP* bmp, int x, int y) {
    return reinterpret_cast<uint32_t*>(bmp->line[y])[x];
}
