// SPDX-License-Identifier: MIT
#include "core/GmSettings.h"

#include "core/AtomicFile.h"
#include "core/TextScanner.h"

#include <cstdio>
#include <cstring>
#include <string>

GmSettings* gSettings = nullptr;

namespace {
// Data paths name the folder with the platform's separator.
#if defined(_WIN32)
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

void setPath(char* dst, const char* file) {
    std::snprintf(dst, 256, "data%c%s", kSep, file);
}

// The score file is a few dozen bytes; anything much larger is not ours.
constexpr size_t kMaxScoreFileBytes = 64 * 1024;
} // namespace

void GmSettings::setDefaults() {
    windowed = -1;
    filterRatio = 0;
    width = 320;
    height = 240;
    std::strcpy(keyBind, "1234567890TYUIOP");
    sampleCount = 16;
    // Slot i is "data/s?.wav" with '0' + i in place of the question mark, so
    // slots 10..15 carry the characters after '9' (":", ";", ... "?").
    for (int i = 0; i < 16; ++i) {
        char file[8] = "s*.wav";
        file[1] = static_cast<char>('0' + i);
        setPath(samplePath[i], file);
    }
    setPath(samplePath[5], "op.xm");
    setPath(samplePath[6], "stage.xm");
    setPath(samplePath[10], "silence.xm");
    score = 0;
    windowScale = kNoWindowScale;
    std::snprintf(hiScoreFile, sizeof hiScoreFile, "%s", kHiScoreFileName);
    std::snprintf(lastPlayFile, sizeof lastPlayFile, "%s", kLastPlayFileName);
}

int GmSettings::getHiScore() const {
    if (type >= 0 && type < 2 && level >= 0 && level < 4) return hiScore[type][level];
    return 0;
}

void GmSettings::storeHiScore(int value) {
    if (type >= 0 && type < 2 && level >= 0 && level < 4) hiScore[type][level] = value;
}

void GmSettings::loadHiScores(const char* name) {
    std::memset(hiScore, 0, sizeof hiScore);
    std::string text;
    if (!TextScanner::readFile(name, text, kMaxScoreFileBytes)) return;
    TextScanner in(std::move(text));
    for (int i = 0; i < 8; ++i) {
        int value = 0;
        if (in.scan("%d\n", &value) != 1) return;
        hiScore[i / 4][i % 4] = value;
    }
}

void GmSettings::saveHiScores(const char* name) const {
    std::string text;
    char line[16];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(line, sizeof line, "%d\n", hiScore[i / 4][i % 4]);
        text += line;
    }
    replaceFileContents(name, text);
}
