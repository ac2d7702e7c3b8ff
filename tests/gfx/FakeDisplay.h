// SPDX-License-Identifier: MIT
// A display for the mode-choice tests: it accepts only the modes a test
// lists ("window 640x480", "full 1920x1080") and records every call,
// including the display-switch mode ("background").
#pragma once

#include <allegro.h>

#include <string>
#include <vector>

struct FakeDisplay {
    static inline std::vector<std::string> calls;
    static inline std::vector<std::string> accepted;
    static inline int switchResult = 0;

    static void reset(std::vector<std::string> accept, int switchResultToGive = 0) {
        calls.clear();
        accepted = std::move(accept);
        switchResult = switchResultToGive;
    }
    static int setMode(int card, int w, int h, int, int) {
        const char* kind = card == GFX_AUTODETECT_FULLSCREEN ? "full"
                           : card == GFX_AUTODETECT_WINDOWED ? "window"
                                                             : "other";
        std::string mode = std::string(kind) + " " + std::to_string(w) + "x" + std::to_string(h);
        calls.push_back(mode);
        for (const auto& ok : accepted)
            if (ok == mode) return 0;
        return -7;
    }
    static int setSwitchMode(int mode) {
        calls.push_back(mode == SWITCH_BACKGROUND ? "background" : "switch?");
        return switchResult;
    }
};
