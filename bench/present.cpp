// SPDX-License-Identifier: MIT
// The cost of showing one frame at the default 320x240 image, headless: the
// plain present's blit (1x, the image copied as it is) against the scaled
// present of the W option at 2x, 3x and 4x (the image widened into the
// scaled buffer, then that buffer copied in one blit). A memory bitmap of
// the screen's size stands in for the screen, so this is the game's own
// share of the cost; what the window system does with the screen comes on
// top of it (bench/cpu_share.sh measures the whole program).
#include "gfx/DisplayScale.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>

namespace {
constexpr int kWidth = 320, kHeight = 240, kMargin = 32;

BITMAP* makeBackBuffer() {
    static bool started = false;
    if (!started) {
        installHeadlessAllegro();
        started = true;
    }
    set_color_depth(32);
    BITMAP* back = create_bitmap(kWidth + 2 * kMargin, kHeight + 2 * kMargin);
    for (int y = 0; y < back->h; ++y)
        for (int x = 0; x < back->w; ++x) putpixel(back, x, y, makecol(x & 255, y & 255, x ^ y));
    return back;
}

void presentScaled(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BITMAP* back = makeBackBuffer();
    BITMAP* screenStandIn = create_bitmap(kWidth * n, kHeight * n);
    BITMAP* scaled = n > 1 ? create_bitmap(kWidth * n, kHeight * n) : nullptr;
    for (auto _ : state) {
        if (!scaled) {
            blit(back, screenStandIn, kMargin, kMargin, 0, 0, kWidth, kHeight);
        } else {
            blitScaled(back, kMargin, kMargin, kWidth, kHeight, scaled, 0, 0, n);
            blit(scaled, screenStandIn, 0, 0, 0, 0, scaled->w, scaled->h);
        }
        benchmark::ClobberMemory();
    }
    state.counters["screen_pixels"] = kWidth * n * kHeight * n;
    state.counters["ns_per_screen_pixel"] = benchmark::Counter(
        static_cast<double>(kWidth * n * kHeight * n) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (scaled) destroy_bitmap(scaled);
    destroy_bitmap(screenStandIn);
    destroy_bitmap(back);
}

// The same with Allegro's stretch_blit straight into the screen stand-in, the
// general path that other colour depths take.
void presentStretched(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BITMAP* back = makeBackBuffer();
    BITMAP* screenStandIn = create_bitmap(kWidth * n, kHeight * n);
    for (auto _ : state) {
        stretch_blit(back, screenStandIn, kMargin, kMargin, kWidth, kHeight, 0, 0, kWidth * n,
                     kHeight * n);
        benchmark::ClobberMemory();
    }
    destroy_bitmap(screenStandIn);
    destroy_bitmap(back);
}
} // namespace

BENCHMARK(presentScaled)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(presentStretched)->Arg(4)->Unit(benchmark::kMicrosecond);
