// SPDX-License-Identifier: MIT
#include "HeadlessGfx.h"
#include "gfx/GlowFilter.h"

#include <gtest/gtest.h>

#include <random>

namespace {
// Every destination starts filled with this value, so a pixel that still holds it was not written.
// Zero would not do, because a blur over black yields zero.
constexpr uint32_t kUntouched = 0x00123456;

// Owns a source and a destination of equal size and frees both when it leaves scope. Both are
// filled at once, since create_bitmap_ex does not clear the memory it returns.
struct Bitmaps {
    Bitmaps(int w, int h) {
        startHeadlessAllegro();
        src = create_bitmap_ex(32, w, h);
        dst = create_bitmap_ex(32, w, h);
        fill(src, 0);
        fill(dst, kUntouched);
    }
    ~Bitmaps() {
        destroy_bitmap(src);
        destroy_bitmap(dst);
    }
    static void fill(BITMAP* b, uint32_t v) {
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x) word(b, x, y) = v;
    }
    BITMAP* src;
    BITMAP* dst;
};

// The blur written out one component at a time, with each running sum kept
// modulo 256 on its own: what the packed version must reproduce bit for bit.
void referenceBlur(BITMAP* src, BITMAP* dst, int s) {
    // With s = 2 the window is n = 4 samples, from x - 2 to x + 1. Nothing is written unless w -
    // half and h both exceed n, so 7x5 is the smallest size blurred at that shift.
    int n = 1 << s, half = n / 2, w = dst->w, h = dst->h;
    if (w - half <= n || h <= n) return;
    for (int y = 0; y < h; ++y) {
        // Each sample is divided by n before it is summed, so a full window fits in a byte: at s =
        // 2, four times 255 >> 2 is 252.
        auto c = [&](int x, int shift) { return (word(src, x, y) >> shift & 0xFF) >> s; };
        unsigned r = 0, g = 0, b = 0;
        for (int i = 0; i < n; ++i) {
            r = (r + c(i, 16)) & 0xFF;
            g = (g + c(i, 8)) & 0xFF;
            b = (b + c(i, 0)) & 0xFF;
        }
        // The first window, 0 to n - 1, belongs to x = half. Stopping before w - half keeps the
        // read at x + half inside the row, and leaves half columns unwritten on either side.
        for (int x = half; x < w - half; ++x) {
            uint32_t a = r << 16 | g << 8 | b;
            // Half the source pixel plus the window average. The masks clear the lowest bit of red
            // and green in both terms, so a carry out of blue or green lands in an empty bit
            // instead of corrupting the next component.
            uint32_t t = ((word(src, x, y) >> 1) & 0x7E7E7F) + (a & 0xFEFEFF);
            // Saturates each component that overflowed: its carry bit minus the same bit shifted
            // down by eight gives 0xFF for that component. Red alone gives 0x01000000 - 0x00010000
            // = 0x00FF0000. The carry bits themselves stay set in the result.
            word(dst, x, y) = t | ((t & 0x01010100) - ((t >> 8) & 0x00010101));
            r = (r + c(x + half, 16) - c(x - half, 16)) & 0xFF;
            g = (g + c(x + half, 8) - c(x - half, 8)) & 0xFF;
            b = (b + c(x + half, 0) - c(x - half, 0)) & 0xFF;
        }
    }
}
} // namespace

TEST(GlowFilter, OneWhitePixelAtWindowTwo) {
    const int w = 16;
    // The positions are the first written column, one in the interior, and the last one whose
    // right-hand neighbour is still written.
    for (int at : {1, 6, w - 3}) {
        SCOPED_TRACE(at);
        Bitmaps b(w, 4);
        for (int y = 0; y < 4; ++y) word(b.src, at, y) = 0xFFFFFF;
        blurRows(b.src, b.dst, 1);
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(word(b.dst, 0, y), kUntouched);
            EXPECT_EQ(word(b.dst, w - 1, y), kUntouched);
            for (int x = 1; x < w - 1; ++x) {
                // The window holds x - 1 and x. At the white pixel, the halved source 0x7E7E7F
                // meets an equal masked average, giving 0xFCFCFE. One column on, the source is
                // black and only the average remains.
                uint32_t expected = x == at ? 0xFCFCFE : x == at + 1 ? 0x7E7E7F : 0;
                EXPECT_EQ(word(b.dst, x, y), expected) << "x " << x;
            }
        }
    }
}

TEST(GlowFilter, UniformRowsAndTheRedCarry) {
    struct Case {
        // At shift 2, 0x40 gives 0x20 + 4 * 0x10 = 0x60. White gives 0x7F + 0xFC in blue, which
        // overflows, as do green and red, so all three saturate and red's carry stays in bit 24.
        uint32_t in, out;
    } cases[] = {{0x404040, 0x606060}, {0xFFFFFF, 0x1FFFFFF}, {0x000000, 0x000000}};
    for (auto c : cases) {
        Bitmaps b(20, 6);
        Bitmaps::fill(b.src, c.in);
        blurRows(b.src, b.dst, 2);
        for (int x = 0; x < 20; ++x) {
            bool written = x >= 2 && x < 18;
            EXPECT_EQ(word(b.dst, x, 3), written ? c.out : kUntouched)
                << std::hex << c.in << " x " << x;
        }
    }
}

// The same two cases with pixels as the game draws them (makecol) and read
// back as the game reads them (getr, getg, getb): the blue component is the
// one whose half keeps its low bit, and red's carry goes above the pixel. In
// any other layout than the game's these come out in the wrong components.
TEST(GlowFilter, GameColoursKeepTheirComponents) {
    Bitmaps one(16, 4);
    putpixel(one.src, 6, 1, makecol(255, 255, 255));
    blurRows(one.src, one.dst, 1);
    const int centre = getpixel(one.dst, 6, 1), right = getpixel(one.dst, 7, 1);
    EXPECT_EQ(getr32(centre), 0xFC);
    EXPECT_EQ(getg32(centre), 0xFC);
    EXPECT_EQ(getb32(centre), 0xFE);
    EXPECT_EQ(getr32(right), 0x7E);
    EXPECT_EQ(getb32(right), 0x7F);

    Bitmaps red(20, 6);
    clear_to_color(red.src, makecol(255, 0, 0));
    blurRows(red.src, red.dst, 2);
    const int saturated = getpixel(red.dst, 10, 3);
    EXPECT_EQ(getr32(saturated), 255);
    EXPECT_EQ(getg32(saturated), 0);
    EXPECT_EQ(getb32(saturated), 0);
    EXPECT_EQ(static_cast<uint32_t>(saturated) >> 24, 1u) << "the red carry lands above the pixel";
}

TEST(GlowFilter, WritesNothingWhenTheWindowDoesNotFit) {
    // The cases come in pairs on either side of a limit. At shift 5 the window is 32 and its half
    // 16, so width 48 leaves exactly 32 and is refused, while 49 is blurred.
    struct Case {
        int w, h, shift;
        bool written;
    } cases[] = {{6, 8, 2, false}, {7, 8, 2, true},    {40, 4, 2, false},
                 {40, 5, 2, true}, {48, 40, 5, false}, {49, 40, 5, true}};
    for (auto c : cases) {
        Bitmaps b(c.w, c.h);
        Bitmaps::fill(b.src, 0x808080);
        blurRows(b.src, b.dst, c.shift);
        int half = (1 << c.shift) / 2;
        // Samples the first column the blur can write, in the last row, so a blur that stopped
        // short of the bottom would fail too.
        EXPECT_EQ(word(b.dst, half, c.h - 1) != kUntouched, c.written) << c.w << "x" << c.h;
    }
}

TEST(GlowFilter, PackedSumsMatchPerComponentSums) {
    std::mt19937 rng(1234);
    for (int shift = 1; shift <= kMaxGlowShift; ++shift) {
        Bitmaps b(101, 40);
        Bitmaps expected(101, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 101; ++x) {
                // The top byte carries leftovers of earlier carries; it must not leak.
                uint32_t v = rng();
                // Regular white pixels push the sums high enough to exercise the saturation as
                // well as the plain additions.
                if (x % 7 == 0) v |= 0x00FFFFFF;
                word(b.src, x, y) = word(expected.src, x, y) = v;
            }
        blurRows(b.src, b.dst, shift);
        referenceBlur(expected.src, expected.dst, shift);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 101; ++x)
                ASSERT_EQ(word(b.dst, x, y), word(expected.dst, x, y))
                    << "shift " << shift << " at " << x << "," << y;
    }
}

// Both forms of the blur, on bitmaps cut from larger ones so that a read or
// write past a row's ends would meet (or change) pixels of the parent. Odd
// sizes, heights that leave rows for the plain form after the eight-row
// strips, and pixels bright enough that sums carry out of their bytes.
TEST(GlowFilter, EightRowFormMatchesThePlainForm) {
    struct Case {
        int w, h;
    } cases[] = {{384, 304}, {101, 40}, {97, 37}, {35, 9}, {50, 17}, {8, 8}, {13, 63}};
    constexpr int kMargin = 5;
    std::mt19937 rng(99);
    int carriesSeen = 0;
    for (auto c : cases) {
        Bitmaps parents(c.w + 2 * kMargin, c.h + 2 * kMargin);
        for (int y = 0; y < parents.src->h; ++y)
            for (int x = 0; x < parents.src->w; ++x) {
                uint32_t v = rng();
                if (rng() % 3 == 0) v |= 0x00E0E0E0;
                word(parents.src, x, y) = v;
            }
        BITMAP* src = create_sub_bitmap(parents.src, kMargin, kMargin, c.w, c.h);
        BITMAP* plain = create_sub_bitmap(parents.dst, kMargin, kMargin, c.w, c.h);
        Bitmaps vector(c.w + 2 * kMargin, c.h + 2 * kMargin);
        BITMAP* eightRows = create_sub_bitmap(vector.dst, kMargin, kMargin, c.w, c.h);
        for (int shift = 1; shift <= kMaxGlowShift; ++shift) {
            // Both destinations are refilled for each shift. Otherwise pixels left by the previous
            // shift could hide a write that is missing now.
            Bitmaps::fill(parents.dst, kUntouched);
            Bitmaps::fill(vector.dst, kUntouched);
            useVectorGlow(false);
            blurRows(src, plain, shift);
            useVectorGlow(true);
            blurRows(src, eightRows, shift);
            // The loop covers the whole parent, margins included, so a stray write by just one of
            // the forms shows up as a difference.
            for (int y = 0; y < parents.dst->h; ++y)
                for (int x = 0; x < parents.dst->w; ++x) {
                    ASSERT_EQ(word(vector.dst, x, y), word(parents.dst, x, y))
                        << c.w << "x" << c.h << " shift " << shift << " at " << x - kMargin << ","
                        << y - kMargin;
                    // The masks remove the source's random top byte, so a nonzero top byte in the
                    // result can only be red's carry.
                    carriesSeen += (word(parents.dst, x, y) & 0xFF000000u) != 0 &&
                                   word(parents.dst, x, y) != kUntouched;
                }
        }
        // Sub-bitmaps share their parent's pixels, so they must go before parents and vector are
        // destroyed at the end of this pass.
        destroy_bitmap(src);
        destroy_bitmap(plain);
        destroy_bitmap(eightRows);
    }
    EXPECT_GT(carriesSeen, 1000) << "the red carry must be exercised";
}

struct ApplyFilter : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        freshSettings();
    }
    // A back buffer with a bright diagonal to blur.
    std::unique_ptr<GmGfx> gfxWithPicture(int depth = 32) {
        auto gfx = headlessGfx(64, 32, depth);
        clear_to_color(gfx->backBuffer, makecol_depth(depth, 10, 20, 30));
        for (int i = 0; i < 90; ++i)
            putpixel(gfx->backBuffer, i, i % 90, makecol_depth(depth, 255, 200, 100));
        // Differs from both picture colours, so the lines that applyFilter draws can be told from
        // the picture.
        gfx->iClearColor = makecol_depth(depth, 1, 2, 3);
        return gfx;
    }
};

TEST_F(ApplyFilter, FramesTopRowAndLeftColumnThenSwaps) {
    auto gfx = gfxWithPicture();
    gfx->iFilterRatio = 3;
    BITMAP* before = gfx->backBuffer;
    BITMAP* expected = create_bitmap_ex(32, before->w, before->h);
    clear_to_color(expected, 0);
    // The blur skips the outer columns, so after the swap they still show what the work buffer
    // held before. Copying it first lets the comparison below cover whole rows.
    blit(gfx->workBuffer, expected, 0, 0, 0, 0, before->w, before->h);
    BITMAP* source = create_bitmap_ex(32, before->w, before->h);
    blit(before, source, 0, 0, 0, 0, before->w, before->h);
    // The lines must be in the source before the blur. At strength 3 the window for x = 4 covers
    // columns 0 to 7, so the left line affects that result, and the top line affects all of row 0.
    hline(source, 0, 0, source->w - 1, gfx->iClearColor);
    vline(source, 0, 0, source->h - 1, gfx->iClearColor);
    blurRows(source, expected, 3);

    gfx->applyFilter();
    EXPECT_EQ(gfx->workBuffer, before);
    EXPECT_EQ(getpixel(before, 0, 10), gfx->iClearColor);
    EXPECT_EQ(getpixel(before, 10, 0), gfx->iClearColor);
    EXPECT_NE(getpixel(before, before->w - 1, 10), gfx->iClearColor);
    for (int y = 0; y < before->h; ++y)
        for (int x = 0; x < before->w; ++x)
            ASSERT_EQ(word(gfx->backBuffer, x, y), word(expected, x, y)) << x << "," << y;
    destroy_bitmap(expected);
    destroy_bitmap(source);
}

// The buffers are 128x96. An uncapped strength of 7 would need a window of 128, which does not
// fit, so the blur would write nothing and the pictures would differ.
TEST_F(ApplyFilter, StrengthAboveFiveActsAsFive) {
    auto seven = gfxWithPicture();
    auto five = gfxWithPicture();
    seven->iFilterRatio = 7;
    five->iFilterRatio = 5;
    seven->applyFilter();
    five->applyFilter();
    for (int y = 0; y < five->backBuffer->h; ++y)
        for (int x = 0; x < five->backBuffer->w; ++x)
            ASSERT_EQ(word(seven->backBuffer, x, y), word(five->backBuffer, x, y));
}

TEST_F(ApplyFilter, OffAt24BitsAndAtStrengthZeroOrBelow) {
    struct Case {
        int depth, ratio;
    } cases[] = {{24, 3}, {32, 0}, {32, -2}};
    for (auto c : cases) {
        auto gfx = gfxWithPicture(c.depth);
        gfx->iFilterRatio = c.ratio;
        BITMAP* back = gfx->backBuffer;
        // The diagonal starts at this corner, so its colour would change if the frame lines were
        // drawn even though the filter is off.
        int corner = getpixel(back, 0, 0);
        gfx->applyFilter();
        EXPECT_EQ(gfx->backBuffer, back) << c.depth << " " << c.ratio;
        EXPECT_EQ(getpixel(back, 0, 0), corner);
    }
    // The colour depth is global to Allegro, so it is set to 32 again for the tests that follow.
    set_color_depth(32);
}
