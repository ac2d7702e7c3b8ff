// SPDX-License-Identifier: MIT
// Damaged images: each must be refused by its loader, which then leaves the
// context empty even though a good song was loaded into it before.
#include "ModImageBuilder.h"
#include "sound/modplayer/ModPlayer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Loader = int (*)(ModContext*, const void*, int);

// One channel, one one-row pattern, one instrument with one looped sample.
// Layout: header 0..335, pattern header 336 (rows at 341, packed size at
// 343), packed cell 345..349, instrument 350 (sample count at 377), sample
// header 613, sample data 653..656.
Bytes goodXm() {
    XmSpec layout;
    // The lone cell is five bytes, 49 1 0x40 1 2. A first byte below 0x80 is a plain note in XM
    // packing, so no mask byte is added and the cell fills exactly 345..349. Changing it moves
    // every later offset the damage table relies on.
    layout.patterns = {XmPatternSpec{1, packCells({{49, 1, 0x40, 1, 2}})}};
    XmSampleSpec s;
    s.stored = {1, 2, 3, 4};
    s.type = 1;
    // The loop covers stored bytes 1 and 2 and so ends at 3 of 4. Raising the length byte at 621
    // to 4 makes it end at 5, which is the bad loop case.
    s.loopStart = 1;
    s.loopLength = 2;
    XmInstrumentSpec ins;
    ins.samples = {s};
    layout.instruments = {ins};
    return buildXm(layout);
}

// "M.K." with one pattern and one looped 8-byte sample: sample header 20,
// order list 952, patterns 1084, sample data 2108..2115.
Bytes goodMod() {
    ModSpec layout;
    ModSampleSpec s;
    s.data = {1, 2, 3, 4, 5, 6, 7, 8};
    // MOD loops count in words: start 1 and length 2 end at byte 6 of 8. Setting the start to 3
    // gives word 5, or byte 10, past the sample.
    s.loopStartWords = 1;
    s.loopLengthWords = 2;
    layout.samples = {s};
    layout.patterns = {modCell(1, 428, 0, 0)};
    return buildMod(layout);
}

// Each size used is smaller than the intact image, so the resize only drops bytes from the tail.
// The XM image has 657 bytes and the MOD image 2116, so cuts to 656 and 2115 lose just the last
// sample byte.
std::function<void(Bytes&)> cut(size_t size) {
    return [size](Bytes& b) { b.resize(size); };
}
// The values are copied into a Bytes that the closure owns, because the array behind an
// initializer_list dies with the calling expression. The copy has no bounds check, so the offset
// plus the count must stay inside the image.
std::function<void(Bytes&)> poke(size_t at, std::initializer_list<uint8_t> values) {
    Bytes v(values);
    return [at, v](Bytes& b) { std::copy(v.begin(), v.end(), b.begin() + at); };
}

// One way to break an image. The xm flag picks both the builder and the loader, and apply edits a
// private copy of the good image.
struct Damage {
    const char* what;
    bool xm;
    std::function<void(Bytes&)> apply;
};

// XM numbers are little-endian, so {1, 1} is 257 and {0x02, 0x01} is 0x0102, while MOD words are
// big-endian. The offsets come from the layouts given above goodXm and goodMod.
const Damage kDamages[] = {
    {"XM: 59 bytes", true, cut(59)},
    {"XM: wrong identification", true, poke(9, {'m'})},
    {"XM: wrong mark", true, poke(37, {0x1B})},
    {"XM: version 0x0102", true, poke(58, {0x02, 0x01})},
    {"XM: header cut at 335 bytes", true, cut(335)},
    {"XM: song length 0", true, poke(64, {0, 0})},
    {"XM: song length 257", true, poke(64, {1, 1})},
    {"XM: 0 channels", true, poke(68, {0, 0})},
    {"XM: 65 channels", true, poke(68, {65, 0})},
    {"XM: 0 patterns", true, poke(70, {0, 0})},
    {"XM: 257 patterns", true, poke(70, {1, 1})},
    {"XM: 0 instruments", true, poke(72, {0, 0})},
    {"XM: 129 instruments", true, poke(72, {129, 0})},
    {"XM: header size past the end", true, poke(60, {0xFF, 0xFF, 0xFF, 0xFF})},
    {"XM: pattern header cut", true, cut(344)},
    {"XM: pattern of 0 rows", true, poke(341, {0, 0})},
    {"XM: packed data past the end", true, poke(343, {0xFF, 0xFF})},
    {"XM: instrument header cut", true, cut(378)},
    {"XM: instrument with 17 samples", true, poke(377, {17, 0})},
    {"XM: instrument extra header cut", true, cut(592)},
    {"XM: more instruments than the file holds", true, poke(72, {2, 0})},
    {"XM: sample header cut", true, cut(652)},
    {"XM: loop ending past the sample", true, poke(621, {4})},
    {"XM: huge sample length", true, poke(613, {0xF0, 0xFF, 0xFF, 0xFF})},
    {"XM: sample data cut", true, cut(656)},
    {"MOD: 1083 bytes", false, cut(1083)},
    {"MOD: unknown signature", false, poke(1080, {'M', '.', 'K', '?'})},
    {"MOD: 33 channels", false, poke(1080, {'3', '3', 'C', 'H'})},
    {"MOD: 0 channels", false, poke(1080, {'0', 'C', 'H', 'N'})},
    {"MOD: TDZ0", false, poke(1080, {'T', 'D', 'Z', '0'})},
    {"MOD: loop ending past the sample", false, poke(20 + 26, {0, 3})},
    // Pattern 63, named after the song's end, is still needed.
    {"MOD: pattern data cut", false, poke(952 + 127, {63})},
    {"MOD: sample data cut", false, cut(2115)},
};

// The ASSERT macros return from this helper only, so the first leftover pointer ends the scan for
// one case and the remaining cases still run.
void expectEmpty(const ModContext* ctx, const char* what) {
    EXPECT_EQ(ctx->songType, MOD_SONG_NONE) << what;
    for (const ModPattern* p : ctx->patterns) ASSERT_EQ(p, nullptr) << what;
    for (const ModInstrument* i : ctx->instruments) ASSERT_EQ(i, nullptr) << what;
    for (const auto& perInstrument : ctx->samples)
        for (const ModSample* s : perInstrument) ASSERT_EQ(s, nullptr) << what;
}

} // namespace

TEST(ModRejects, DamagedImagesAreRefusedAndLeaveTheContextEmpty) {
    ModContext* ctx = MOD__Create();
    for (const Damage& d : kDamages) {
        const Bytes good = d.xm ? goodXm() : goodMod();
        const Loader load = d.xm ? MOD__LoadXM : MOD__LoadMOD;
        // The intact image must load first: otherwise a later refusal could have another cause
        // than the damage, and an empty context would prove nothing. Sharing one context also
        // shows that it can be loaded again after a refusal.
        ASSERT_EQ(load(ctx, good.data(), int(good.size())), -1) << d.what << " (undamaged)";
        Bytes bad = good;
        d.apply(bad);
        EXPECT_EQ(load(ctx, bad.data(), int(bad.size())), 0) << d.what;
        expectEmpty(ctx, d.what);
    }
    // Both lengths exceed the good image's header, so a length check alone cannot cause the
    // refusal; the null pointer has to.
    EXPECT_EQ(MOD__LoadXM(ctx, nullptr, 1000), 0);
    EXPECT_EQ(MOD__LoadMOD(ctx, nullptr, 2000), 0);
    EXPECT_EQ(MOD__LoadXM(nullptr, nullptr, 0), 0);
    EXPECT_EQ(MOD__LoadMOD(nullptr, nullptr, 0), 0);
    MOD__Free(ctx);
}
