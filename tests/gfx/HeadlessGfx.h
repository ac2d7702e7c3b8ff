// SPDX-License-Identifier: MIT
// Headless graphics for the tests: a GmGfx whose buffers exist without a
// screen, on top of the shared headless Allegro and settings set-up.
#pragma once

#include "gfx/GmGfx.h"
#include "support/AllegroEnv.h"

#include <allegro.h>

#include <cstdint>
#include <memory>

// Headless Allegro with 32-bit bitmaps as the default (some tests switch depth).
inline void startHeadlessAllegro() {
    ensureHeadlessAllegro();
    set_color_depth(32);
}

inline GmSettings* freshSettings() { return resetSettings(); }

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
