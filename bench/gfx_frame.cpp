// SPDX-License-Identifier: MIT
// The graphics' per-frame cost at the default 320x240 image (384x304 back
// buffer): the glow filter alone at every strength, in the form the game
// takes and in the plain form, and a copy of the buffer beside them, each
// reported per back-buffer pixel; and a typical play frame: background with
// the filter, 200 polygons, 20 sprites.
#include "core/GmMain.h"
#include "core/GmSettings.h"
#include "gfx/GlowFilter.h"
#include "gfx/GmGfx.h"
#include "gfx/T2DCam.h"
#include "gfx/T2DPoly.h"
#include "gfx/TBackground.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {
GmSettings gBenchSettings;

std::unique_ptr<GmGfx> makeGfx() {
    static bool started = false;
    if (!started) {
        installHeadlessAllegro();
        std::memset(&gBenchSettings, 0, sizeof gBenchSettings);
        gBenchSettings.setDefaults();
        gSettings = &gBenchSettings;
        started = true;
    }
    set_color_depth(32);
    auto gfx = std::make_unique<GmGfx>();
    gfx->iColorDepth = 32;
    gfx->iWidth = gSettings->width;
    gfx->iHeight = gSettings->height;
    gfx->createBuffers();
    // Something to blur: a gradient with bright specks.
    for (int y = 0; y < gfx->backBuffer->h; ++y)
        for (int x = 0; x < gfx->backBuffer->w; ++x)
            putpixel(gfx->backBuffer, x, y,
                     (x * y) % 37 == 0 ? makecol(255, 255, 255) : makecol(x & 255, y & 255, 40));
    return gfx;
}

void perPixel(benchmark::State& state, const GmGfx& gfx) {
    double pixels = static_cast<double>(gfx.backBuffer->w) * gfx.backBuffer->h;
    state.counters["per_pixel"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runGlowFilter(benchmark::State& state) {
    auto gfx = makeGfx();
    gfx->iFilterRatio = static_cast<int>(state.range(0));
    for (auto _ : state) {
        gfx->applyFilter();
        benchmark::ClobberMemory();
    }
    perPixel(state, *gfx);
}

// The filter as the game runs it: eight rows at a time where the processor
// has AVX2.
void BM_GlowFilter(benchmark::State& state) {
    runGlowFilter(state);
}
BENCHMARK(BM_GlowFilter)->DenseRange(1, 5);

// The plain row-by-row form, which machines without AVX2 take.
void BM_GlowFilterPlain(benchmark::State& state) {
    useVectorGlow(false);
    runGlowFilter(state);
    useVectorGlow(true);
}
BENCHMARK(BM_GlowFilterPlain)->DenseRange(1, 5);

// The floor for any pass over the buffer: copying it into the work buffer.
void BM_CopyBuffer(benchmark::State& state) {
    auto gfx = makeGfx();
    BITMAP* from = gfx->backBuffer;
    for (auto _ : state) {
        blit(from, gfx->workBuffer, 0, 0, 0, 0, from->w, from->h);
        benchmark::ClobberMemory();
    }
    perPixel(state, *gfx);
}
BENCHMARK(BM_CopyBuffer);

void BM_TypicalFrame(benchmark::State& state) {
    auto gfx = makeGfx();
    gfx->iFilterRatio = 4;
    GmMain main(nullptr);
    main.gfx = gfx.get();
    std::unique_ptr<T2DCam> camera(T2DCam::createN(&main));
    camera->x = itofix(160);
    camera->y = itofix(500);
    std::unique_ptr<TBackground> background(TBackground::createN(&main));

    // Bullets and bursts: small hexagons and stars, half filled, turned and scaled.
    std::vector<std::unique_ptr<T2DPoly>> shapes;
    for (int i = 0; i < 200; ++i) {
        auto p = std::make_unique<T2DPoly>(&main);
        p->numVertices = 6;
        for (int k = 0; k < 6; ++k) {
            fixed r = itofix(k & 1 ? 4 : 10);
            p->vertices[k] = {fixmul(r, fixcos(itofix(k * 256 / 6))),
                              fixmul(r, fixsin(itofix(k * 256 / 6)))};
        }
        p->x = itofix(i * 37 % 320);
        p->y = itofix(380 + i * 53 % 240);
        p->angle = itofix(i * 11);
        p->scale = ftofix(0.5 + (i % 4) * 0.5);
        p->outline = i & 1;
        p->color = makecol(128 + i % 128, 255, 128);
        shapes.push_back(std::move(p));
    }
    // The player and enemies: 16x16 and 32x32 masked sprites.
    BITMAP* small = create_bitmap(16, 16);
    BITMAP* large = create_bitmap(32, 32);
    clear_to_color(small, bitmap_mask_color(small));
    clear_to_color(large, bitmap_mask_color(large));
    circlefill(small, 8, 8, 6, makecol(60, 200, 90));
    circlefill(large, 16, 16, 12, makecol(220, 60, 60));
    std::vector<std::unique_ptr<GmTask>> sprites;
    for (int i = 0; i < 20; ++i) {
        auto t = std::make_unique<GmTask>(&main);
        t->sprite = i == 0 ? small : large;
        t->x = itofix(i * 61 % 320);
        t->y = itofix(380 + i * 29 % 240);
        sprites.push_back(std::move(t));
    }

    for (auto _ : state) {
        background->update();
        background->draw(gfx->backBuffer, camera.get());
        for (auto& p : shapes) p->draw(gfx->backBuffer, camera.get());
        for (auto& t : sprites) t->draw(gfx->backBuffer, camera.get());
        benchmark::ClobberMemory();
    }
    for (auto& t : sprites) t->sprite = nullptr;
    destroy_bitmap(small);
    destroy_bitmap(large);
    main.gfx = nullptr;
}
BENCHMARK(BM_TypicalFrame)->Unit(benchmark::kMicrosecond);
} // namespace
