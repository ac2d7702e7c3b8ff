// SPDX-License-Identifier: MIT
// Speed of the module player: rendering a busy song built in code (every
// channel retriggering notes with vibrato, porta and panning, 8- and 16-bit
// samples, looped and not) at 44100 Hz. The figure that matters is frames per
// second (items_per_second): real time is 44100.
#include "../tests/sound/modplayer/TestSong.h"

#include "sound/modplayer/ModMixKernels.h"

#include <benchmark/benchmark.h>

namespace {

void buildSong(TestSong& song, int channels) {
    std::vector<int> ramp, noise;
    for (int i = 0; i < 4000; ++i) {
        ramp.push_back((i * 211) % 256 - 128);
        noise.push_back((i * 7919) % 60000 - 30000);
    }
    song.addInstrument(1, ramp, false, 1000, 3000);
    song.addInstrument(2, noise, true);
    song.addInstrument(3, noise, true, 100, 3900);
    const int effects[4][2] = {{4, 0x46}, {1, 0x02}, {0, 0x37}, {8, 0x40}};
    for (int row = 0; row < 64; row += 4) {
        for (int c = 0; c < channels; ++c) {
            const int* fx = effects[(row / 4 + c) % 4];
            song.put(0, row, c, 25 + (row + 7 * c) % 48, 1 + (row / 4 + c) % 3, 0, fx[0], fx[1]);
        }
    }
}

void renderSong(benchmark::State& state, bool vector) {
    const int channels = int(state.range(0));
    TestSong song(MOD_SONG_XM, channels, 64);
    buildSong(song, channels);
    modplayer::useVectorKernels(vector);
    std::vector<uint16_t> out(8192 * 2);
    for (auto _ : state) {
        MOD__Render(song.ctx(), out.data(), 8192);
        benchmark::DoNotOptimize(out.data());
    }
    modplayer::useVectorKernels(true);
    state.SetItemsProcessed(state.iterations() * 8192);
}

void BM_Render(benchmark::State& state) {
    renderSong(state, true);
}
void BM_RenderPlainKernels(benchmark::State& state) {
    renderSong(state, false);
}

BENCHMARK(BM_Render)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(BM_RenderPlainKernels)->Arg(4)->Arg(8)->Arg(32);

} // namespace
