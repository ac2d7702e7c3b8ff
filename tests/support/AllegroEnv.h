// SPDX-License-Identifier: MIT
// Headless Allegro for tests: the SYSTEM_NONE driver gives memory bitmaps,
// drawing, fixed-point maths and plain key[] memory without any display, and a
// fresh settings record with the start-up defaults. Include once per test
// program through a global environment; tests call ensureHeadlessAllegro().
#pragma once

#include "core/GmSettings.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>

#include <cerrno>
#include <cstring>

inline void ensureHeadlessAllegro() {
    static bool installed = false;
    if (!installed) {
        installHeadlessAllegro();
        set_color_depth(32);
        installed = true;
    }
}

// Replaces gSettings with a zero-filled record holding the defaults.
inline GmSettings* resetSettings() {
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;
    return gSettings;
}
