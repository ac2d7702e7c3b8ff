// SPDX-License-Identifier: MIT
#include "sound/modplayer/ModTables.h"

#include <array>

namespace modplayer {
namespace {

// Adjacent octaves differ by a factor of two, so one octave is enough: MOD__NotePeriod shifts the
// value for the others. The extra entries at both ends serve finetune: note 0 at finetune -128
// reads index -8 (907), and note 11 at 127 blends indexes 95 and 96 (434 and 431, then 428 at the
// end).
constexpr int16_t kFinePeriods[105] = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814, 808, 802,
    796, 791, 785, 779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725, 720, 715, 709, 704,
    699, 694, 689, 684, 678, 675, 670, 665, 660, 655, 651, 646, 640, 636, 632, 628, 623, 619,
    614, 610, 604, 601, 597, 592, 588, 584, 580, 575, 570, 567, 563, 559, 555, 551, 547, 543,
    538, 535, 532, 528, 524, 520, 516, 513, 508, 505, 502, 498, 494, 491, 487, 484, 480, 477,
    474, 470, 467, 463, 460, 457, 453, 450, 447, 443, 440, 437, 434, 431, 428};

// Half a cycle only; makeWaves negates it for the second half.
constexpr int8_t kSineHalf[32] = {0,   12,  25,  37,  49,  60,  71,  81,  90,  98,  106,
                                  112, 117, 122, 125, 126, 127, 126, 125, 122, 117, 112,
                                  106, 98,  90,  81,  71,  60,  49,  37,  25,  12};

constexpr int8_t kRandom[64] = {98,   -127, -43, 88,  102, 41,  -65, -94,  125, 20,  -71, -86, -70,
                                -32,  -16,  -96, 17,  72,  107, -5,  116,  -69, -62, -40, 10,  -61,
                                65,   109,  -18, -38, -13, -76, -23, 88,   21,  -94, 8,   106, 21,
                                -112, 6,    109, 20,  -88, -30, 9,   -127, 118, 42,  -34, 89,  -4,
                                -51,  -72,  21,  -29, 112, 123, 84,  -101, -92, 98,  -54, -95};

using WaveTable = std::array<std::array<int8_t, 64>, 7>;

constexpr WaveTable makeWaves() {
    WaveTable w{};
    for (int i = 0; i < 64; ++i) {
        int sine = i < 32 ? kSineHalf[i] : -kSineHalf[i - 32];
        // Falls from 0 to -124, jumps to 127 at step 32, then falls to 3, so its negation also
        // fits int8_t.
        int ramp = i < 32 ? -4 * i : 127 - 4 * (i - 32);
        int square = i < 32 ? 127 : -127;
        w[0][i] = int8_t(sine);
        w[1][i] = int8_t(-sine);
        w[2][i] = int8_t(ramp);
        w[3][i] = int8_t(-ramp);
        w[4][i] = int8_t(square);
        w[5][i] = int8_t(-square);
        w[6][i] = kRandom[i];
    }
    return w;
}

// Built at compile time, so no start-up order matters.
constexpr WaveTable kWaves = makeWaves();

} // namespace

int finePeriod(int index) {
    // The offset maps -8 to entry 0; index is not checked and must stay within -8..96.
    return kFinePeriods[index + 8];
}

int waveform(int number, int index) {
    // The mask wraps any position into the cycle (64 reads 0, -1 reads 63), but number must
    // already be 0..6.
    return kWaves[number][index & 63];
}

} // namespace modplayer
