// libFuzzer entry point for the module player. Each input is loaded as a
// module image; a song that loads is rendered for one second at 8000 Hz in
// buffers of uneven sizes, so ticks fall at every kind of buffer boundary:
// the first half looping with automatic gain, the second half with both off,
// so that a short song also reaches its restart after a silent tick.
// Any crash, sanitizer report, leak or hang is a fault in the player.
#include "sound/modplayer/ModPlayer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

#ifndef MODFUZZ_LOAD_ONLY
constexpr int kRate = 8000;

void renderOneSecond(ModContext* ctx) {
    MOD__SetRate(ctx, kRate);
    MOD__SetVolume(ctx, 255);
    static const int kFirstHalf[] = {1, 255, 257, 1000, 2487};
    static const int kSecondHalf[] = {3, 997, 3000};
    std::vector<uint8_t> out(size_t(kRate) * 4);
    for (int frames : kFirstHalf) MOD__Render(ctx, out.data(), frames);
    MOD__SetLoop(ctx, 0);
    MOD__SetAutoGain(ctx, 0);
    for (int frames : kSecondHalf) MOD__Render(ctx, out.data(), frames);
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    ModContext* ctx = MOD__Create();
    if (!ctx) return 0;
#ifdef MODFUZZ_LOAD_ONLY
    if (!MOD__LoadXM(ctx, data, int(size))) MOD__LoadMOD(ctx, data, int(size));
#else
    if (MOD__Load(ctx, data, int(size))) renderOneSecond(ctx);
#endif
    MOD__Free(ctx);
    return 0;
}
