// SPDX-License-Identifier: MIT
#include "page/TimeText.h"

#include <chrono>
#include <cstdio>
#include <ctime>

// Reads the clock and turns times into text. isoUtc and compactUtc differ only in the format they
// give utcText, while playTime works from a frame count alone.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
std::string utcText(long long unixMs, const char* format) {
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm parts{};
    // gmtime_r fills our own struct, so threads formatting times at once share no buffer.
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}
} // namespace

std::string isoUtc(long long unixMs) {
    return utcText(unixMs, "%Y-%m-%dT%H:%M:%SZ");
}

std::string compactUtc(long long unixMs) {
    return utcText(unixMs, "%Y%m%d-%H%M%S");
}

std::string playTime(long long frames) {
    constexpr long long kFrameMs = 16;
    const long long ms = frames < 0 ? 0 : frames * kFrameMs;
    const long long seconds = ms / 1000;
    char text[32];
    // The form changes at exactly one hour: 224,999 frames are 3,599.984 s, "59:59.9", and 225,000
    // are "1:00:00".
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", seconds / 60, seconds % 60,
                      ms % 1000 / 100);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    return text;
}
