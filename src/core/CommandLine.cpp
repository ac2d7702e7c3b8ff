// SPDX-License-Identifier: MIT
#include "core/CommandLine.h"

#include "core/GmSettings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kGameUsage =
    "usage: quillowbrant [-F] [-Wn] [-C] [-Rn] [-Kkeys] [-NB] [replay.log]\n"
    "       quillowbrant --help | --version\n"
    "A single-player action game; a replay log named on the command line is\n"
    "played back instead of live input. Options, a letter in either case:\n"
    "  -F          full screen\n"
    "  -Wn         window n times 320x240 (1 to 8); -W0 or -W: the largest that\n"
    "              fits the desktop; without it the window is 320x240\n"
    "  -C          free camera: the view follows the character, the mouse wheel\n"
    "              zooms; games are not recorded\n"
    "  -Rn         strength of the glow filter on the title screen (1 to 5)\n"
    "  -Kkeys      up to 16 key characters (0-9, A-Z) copied over the start of\n"
    "              1234567890TYUIOP: extra keys for up, down, left, right, Z, X, C\n"
    "  -NB         accepted, not supported\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "The manual: man 6 quillowbrant (in the source tree: man -l dist/man/quillowbrant.6).\n";

namespace {
// atoi's reading (leading blanks, a sign, the digits up to the first other
// character, 0 without digits), except that a number beyond an int, where
// atoi's result is undefined, saturates.
int readRatio(const char* value) {
    long long v = std::strtoll(value, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

void applyOption(GmSettings& s, const char* arg) {
    const char* value = arg + 2;
    switch (arg[1]) {
    case 'N':
    case 'n':
        if (value[0] == 'B' || value[0] == 'b') std::printf("not supported \n");
        break;
    case 'F':
    case 'f':
        s.windowed = 0;
        std::printf("FullScreen \n");
        break;
    case 'C':
    case 'c':
        s.freeCamera = -1;
        std::printf("FreeCamera \n");
        break;
    case 'R':
    case 'r':
        if (*value) {
            s.filterRatio = readRatio(value);
            std::printf("Filter Ratio: %d\n", s.filterRatio);
        }
        break;
    case 'W':
    case 'w': {
        // Read as R is; no digits (or nothing) ask for the largest fitting scale.
        const int asked = readRatio(value);
        s.windowScale = asked > GmSettings::kMaxWindowScale ? GmSettings::kMaxWindowScale
                        : asked < 0                         ? 1
                                                            : asked;
        std::printf("Window Scale: %d\n", s.windowScale);
        break;
    }
    case 'K':
    case 'k':
        // Overwrites the start of the binding string; the rest and its NUL stay.
        for (int i = 0; i < 16 && value[i]; ++i) s.keyBind[i] = value[i];
        std::printf("keyBind: %s \n", s.keyBind);
        break;
    default:
        break;
    }
}

void applyReplayFile(GmSettings& s, const char* arg) {
    // An empty argument names no file; reading "" would only fail later.
    if (!*arg) {
        std::printf("replay file name empty, ignored\n");
        return;
    }
    // A name that does not fit would be cut into the name of another file.
    if (std::strlen(arg) >= sizeof s.replayFile) {
        std::printf("replay file name too long, ignored\n");
        return;
    }
    std::strcpy(s.replayFile, arg);
    std::printf("replay file %s\n", s.replayFile);
    s.replayMode = -1;
}
} // namespace

void applyCommandLine(GmSettings& settings, int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        std::printf("%s: \n", arg);
        if (arg[0] == '-' && arg[1] != '\0')
            applyOption(settings, arg);
        else if (i != 0)
            applyReplayFile(settings, arg);
    }
}

InfoRequest findInfoRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        if (std::strcmp(argv[i], "--help") == 0) return InfoRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0) return InfoRequest::Version;
    }
    return InfoRequest::None;
}
