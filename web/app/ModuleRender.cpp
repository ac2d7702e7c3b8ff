// SPDX-License-Identifier: MIT
#include "app/ModuleRender.h"

#include "sound/modplayer/ModPlayer.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
constexpr long kChunkFrames = 8192;

// A file that cannot be opened gives the same empty result as an empty one; renderModule turns
// both into an empty render.
std::vector<uint8_t> readFile(const char* path) {
    std::vector<uint8_t> bytes;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}
} // namespace

std::vector<int16_t> renderModule(const char* path, int seconds, int rate) {
    std::vector<int16_t> out;
    const std::vector<uint8_t> image = readFile(path);
    std::unique_ptr<ModContext, int (*)(ModContext*)> ctx(MOD__Create(), MOD__Free);
    if (image.empty() || !ctx ||
        !MOD__Load(ctx.get(), image.data(), static_cast<int>(image.size())))
        return out;
    MOD__SetRate(ctx.get(), rate);
    MOD__SetLoop(ctx.get(), -1);
    MOD__Reset(ctx.get());
    // Counted in stereo frames, while out holds two samples for each: 2 seconds at 44100 make
    // 88200 frames and 176400 samples.
    const long total = static_cast<long>(seconds) * rate;
    out.resize(static_cast<size_t>(total) * 2);
    long done = 0;
    while (done < total) {
        // At least one frame, or a count of 0 would keep the loop from ever advancing.
        long n = ctx->samplesToTick > 0 ? ctx->samplesToTick : 1;
        // With 20000 frames to the tick and 10000 left to render, n is 8192; the last piece is cut
        // so that nothing is written past out.
        n = std::min({n, kChunkFrames, total - done});
        // The player writes unsigned samples straight into out; flipping the top bit then maps
        // 0x8000 to 0 and 0 to -32768.
        uint16_t* chunk = reinterpret_cast<uint16_t*>(out.data()) + 2 * done;
        MOD__Render(ctx.get(), chunk, static_cast<int>(n));
        // Unsigned samples, as Allegro's streams take them, made signed.
        for (long i = 0; i < 2 * n; ++i) chunk[i] ^= 0x8000;
        done += n;
    }
    return out;
}
