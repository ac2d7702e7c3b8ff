// SPDX-License-Identifier: MIT
// Preload library for bench/cpu_share.sh: notes the time of every blit to the
// screen, that is of every presented frame, without touching the game.
//
// Loaded with LD_PRELOAD into the game; it stands in for Allegro's blit and
// stretch_blit (the scaled present ends in a blit of the scaled frame; other
// colour depths may stretch straight to the screen), passes every call on to
// the real one, and for calls whose destination is the screen appends one
// line "<seconds>.<nanoseconds>\n" (CLOCK_MONOTONIC) to the file named by
// QB_PRESENT_STAMPS. Each line goes out with one write()
// so that a game ended by a signal still leaves every stamp behind, and a
// reader counting lines while the game runs never sees half a stamp.
#include <allegro.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
using BlitFn = void (*)(BITMAP*, BITMAP*, int, int, int, int, int, int);

int stampFile() {
    static int fd = [] {
        const char* path = std::getenv("QB_PRESENT_STAMPS");
        return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644) : -1;
    }();
    return fd;
}

void writeStamp() {
    int fd = stampFile();
    if (fd < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[48];
    int n = std::snprintf(line, sizeof line, "%lld.%09ld\n", static_cast<long long>(now.tv_sec),
                          now.tv_nsec);
    if (n > 0 && write(fd, line, static_cast<size_t>(n)) < 0) {
        // A lost stamp only shortens the record; the game must go on.
    }
}
} // namespace

extern "C" void blit(BITMAP* source, BITMAP* dest, int sourceX, int sourceY, int destX, int destY,
                     int width, int height) {
    static BlitFn realBlit = reinterpret_cast<BlitFn>(dlsym(RTLD_NEXT, "blit"));
    if (dest && dest == screen) writeStamp();
    if (realBlit) realBlit(source, dest, sourceX, sourceY, destX, destY, width, height);
}

extern "C" void stretch_blit(BITMAP* source, BITMAP* dest, int sourceX, int sourceY, int sourceW,
                             int sourceH, int destX, int destY, int destW, int destH) {
    using StretchFn = void (*)(BITMAP*, BITMAP*, int, int, int, int, int, int, int, int);
    static StretchFn realStretch = reinterpret_cast<StretchFn>(dlsym(RTLD_NEXT, "stretch_blit"));
    if (dest && dest == screen) writeStamp();
    if (realStretch)
        realStretch(source, dest, sourceX, sourceY, sourceW, sourceH, destX, destY, destW, destH);
}
