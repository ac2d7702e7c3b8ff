// SPDX-License-Identifier: MIT
#include "Painter.h"

#include <vector>

// Supplies the pixel work for the sheet, with kMask marking a clear pixel throughout. drawLetters
// combines most of it: textWidth sizes a scratch layer, mixColor shades the glyph blocks,
// outlineRect rims them, and shadow and layer then go onto the target. Ink is told from background
// only by comparing with kMask, so no drawn colour may equal it. mixColor uses integer division,
// so den must not be 0; num = 0 gives a and num = den gives b.
int mixColor(int a, int b, int num, int den) {
    auto mix = [&](int ca, int cb) { return ca + (cb - ca) * num / den; };
    return rgb(mix(getr32(a), getr32(b)), mix(getg32(a), getg32(b)), mix(getb32(a), getb32(b)));
}

void stampMap(BITMAP* dst, const PixelMap& map, int x, int y, bool mirror, bool flip) {
    for (int my = 0; my < map.h; ++my)
        for (int mx = 0; mx < map.w; ++mx) {
            // Mirroring and flipping change only where the map is read: in a map 16 wide, mx = 0
            // reads column 15.
            int c = map.at(mirror ? map.w - 1 - mx : mx, flip ? map.h - 1 - my : my);
            if (c != kClear) putpixel(dst, x + mx, y + my, pixelOf(c));
        }
}

void outlineRect(BITMAP* bmp, int x, int y, int w, int h, int colour, bool diagonals) {
    // Opacity is recorded before any drawing; otherwise fresh outline pixels would count as opaque
    // and the outline would spread along the scan.
    std::vector<char> solid(static_cast<size_t>(w * h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) solid[j * w + i] = getpixel(bmp, x + i, y + j) != kMask;
    // Neighbours outside the rectangle count as clear, so art in an adjoining cell causes no
    // outline here.
    auto isSolid = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < w && j < h && solid[j * w + i];
    };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            if (solid[j * w + i]) continue;
            bool edge =
                isSolid(i - 1, j) || isSolid(i + 1, j) || isSolid(i, j - 1) || isSolid(i, j + 1);
            if (diagonals)
                edge = edge || isSolid(i - 1, j - 1) || isSolid(i + 1, j - 1) ||
                       isSolid(i - 1, j + 1) || isSolid(i + 1, j + 1);
            if (edge) putpixel(bmp, x + i, y + j, colour);
        }
}

// Clear pixels are copied too and replace what was there. The two rectangles must not overlap, as
// pixels are read while others are being written.
void mirrorCopy(BITMAP* bmp, int sx, int sy, int w, int h, int dx, int dy) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            putpixel(bmp, dx + w - 1 - i, dy + j, getpixel(bmp, sx + i, sy + j));
}

namespace {
// Returns null for a character without a glyph, where ArtBook::get would throw. The pointer refers
// to a map owned by the book.
const PixelMap* glyphFor(const ArtBook& book, char c) {
    auto it = book.maps.find(std::string("glyph_") + c);
    return it == book.maps.end() ? nullptr : &it->second;
}
// Letters without a glyph (the space) advance by this many glyph pixels.
constexpr int kSpaceWidth = 3;
} // namespace

int textWidth(const ArtBook& book, const std::string& text, const LetterStyle& style) {
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const PixelMap* g = glyphFor(book, text[i]);
        width += g ? g->w : kSpaceWidth;
        // No spacing follows the last letter: glyphs 5 and 4 wide with spacing 1 and scale 2 give
        // (5 + 1 + 4) * 2 = 20.
        if (i + 1 < text.size()) width += style.spacing;
    }
    return width * style.scale;
}

void drawLetters(BITMAP* dst, const ArtBook& book, const std::string& text, int x, int y,
                 const LetterStyle& style) {
    // The lettering is painted on its own layer so the outline and shadow wrap
    // the whole word and never the picture beneath it.
    int pad = 2 * style.scale + 2;
    int height = 0;
    for (char c : text)
        if (const PixelMap* g = glyphFor(book, c)) height = g->h > height ? g->h : height;
    // The padding on both sides leaves room for the outline and the shifted shadow; at scale 2 it
    // is 6 pixels.
    int w = textWidth(book, text, style) + 2 * pad;
    int h = height * style.scale + 2 * pad;
    BITMAP* layer = create_bitmap_ex(32, w, h);
    clear_to_color(layer, kMask);
    int cx = pad;
    for (char c : text) {
        const PixelMap* g = glyphFor(book, c);
        if (!g) {
            cx += (kSpaceWidth + style.spacing) * style.scale;
            continue;
        }
        for (int gy = 0; gy < g->h; ++gy)
            for (int gx = 0; gx < g->w; ++gx) {
                if (g->at(gx, gy) == kClear) continue;
                // The fade runs over the tallest glyph of the text, so a shorter one stops before
                // the bottom colour. A height of 1 would otherwise divide by zero.
                int fill = mixColor(style.top, style.bottom, gy, height > 1 ? height - 1 : 1);
                rectfill(layer, cx + gx * style.scale, pad + gy * style.scale,
                         cx + (gx + 1) * style.scale - 1, pad + (gy + 1) * style.scale - 1, fill);
            }
        cx += (g->w + style.spacing) * style.scale;
    }
    outlineRect(layer, 0, 0, w, h, style.outline, true);
    if (style.shadow >= 0) {
        int d = style.scale > 1 ? style.scale / 2 + 1 : 1;
        // The outline is already on the layer, so the shadow follows the outlined shape. It goes
        // only where the layer is clear; at scale 4 it is shifted by 3 pixels.
        for (int j = h - 1; j >= 0; --j)
            for (int i = w - 1; i >= 0; --i)
                if (getpixel(layer, i, j) == kMask && i >= d && j >= d &&
                    getpixel(layer, i - d, j - d) != kMask)
                    putpixel(dst, x - pad + i, y - pad + j, style.shadow);
    }
    masked_blit(layer, dst, 0, 0, x - pad, y - pad, w, h);
    destroy_bitmap(layer);
}
