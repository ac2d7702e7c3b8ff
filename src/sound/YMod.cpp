// SPDX-License-Identifier: MIT
#include "sound/YMod.h"

#include "core/RegularFile.h"

#include "sound/modplayer/ModPlayer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Module files are a few hundred kilobytes; a larger file is no song of ours
// and must not exhaust memory on the way to being rejected.
constexpr size_t kMaxModuleBytes = 64u << 20;

// Reads the whole file into a malloc'd block. False when reading fails, the
// file is too large or memory runs out; the block is then freed.
bool readWholeFile(FILE* fp, unsigned char*& block, size_t& size) {
    block = nullptr;
    size = 0;
    size_t capacity = 0;
    for (;;) {
        if (capacity - size < 4096) {
            size_t grown = capacity ? capacity * 2 : 65536;
            if (grown > kMaxModuleBytes + 4096) break;
            auto* bigger = static_cast<unsigned char*>(std::realloc(block, grown));
            if (!bigger) break;
            block = bigger;
            capacity = grown;
        }
        size_t n = std::fread(block + size, 1, 4096, fp);
        size += n;
        if (n < 4096) {
            if (std::ferror(fp) || size > kMaxModuleBytes) break;
            return true;
        }
    }
    std::free(block);
    block = nullptr;
    return false;
}
} // namespace

YMod* YMod::createN(const char* path) {
    return createLoadedSound<YMod>(path);
}

YMod::~YMod() {
    if (stream) stop_audio_stream(stream);
    stream = nullptr;
    if (mod) MOD__Free(mod);
    mod = nullptr;
}

int YMod::load(const char* path) {
    if (!path || std::strlen(path) > 255) return -2;
    char fn[256];
    std::strcpy(fn, path);

    mod = MOD__Create();
    if (!mod) {
        std::printf("ERROR: NULL returned @ %s\n", "MOD__Create()");
        return -5;
    }
    // Only a regular file: a pipe or device here would block or never end.
    FILE* fp = openRegularFile(fn);
    if (!fp) {
        int err = errno ? errno : EIO;
        std::printf("ERROR: %d returned @ %s\n", err, "fopen_s(&fp, fn, \"rb\")");
        return err;
    }
    unsigned char* block = nullptr;
    size_t size = 0;
    bool read = readWholeFile(fp, block, size);
    std::fclose(fp);
    if (!read) return -2;
    int loaded = MOD__Load(mod, block, static_cast<int>(size));
    std::free(block);
    if (!loaded) return -2;

    MOD__SetRate(mod, kStreamRate);
    MOD__SetLoop(mod, -1);
    MOD__SetVolume(mod, 255);
    MOD__SetAutoGain(mod, -1);
    MOD__Reset(mod);
    return 0;
}

int YMod::play(int volume, int pan, int frequency, int loop) {
    adjust(volume, pan, frequency, loop);
    if (!stream) {
        stream = play_audio_stream(kStreamFrames, 16, 1, kStreamRate, 255, 128);
        if (!stream) return -1;
    }
    refresh();
    return 0;
}

void YMod::adjust(int volume, int pan, int frequency, int loop) {
    storeSettings(volume, pan, frequency, loop);
    // A frequency that is not positive has no rate: the music keeps its own.
    if (frequency > 0) MOD__SetRate(mod, 44100000 / frequency);
    MOD__SetLoop(mod, loop);
    MOD__SetVolume(mod, volume);
}

void YMod::refresh() {
    if (!stream) return;
    void* buffer = get_audio_stream_buffer(stream);
    if (!buffer) return;
    if (MOD__Render(mod, buffer, kStreamFrames)) free_audio_stream_buffer(stream);
}

void YMod::hold(bool held) {
    if (!stream) return;
    if (held)
        voice_stop(stream->voice);
    else
        voice_start(stream->voice);
}

void YMod::stop() {
    if (stream) {
        stop_audio_stream(stream);
        stream = nullptr;
    }
    MOD__Reset(mod);
}
