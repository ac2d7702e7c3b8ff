// SPDX-License-Identifier: MIT
#include "SheetArt.h"

#include "Enemies.h"
#include "Painter.h"

#include <cmath>
#include <string>

namespace {
const int kInk = rgb(26, 20, 44);

// The palette strip: eight backdrop colours at (8..15, 0).
void paintPalette(BITMAP* sheet, const ArtBook& book) {
    stampMap(sheet, book.get("palette"), 8, 0);
}

// The bow of an aim laid over a cell: level as drawn, rising as drawn,
// falling as the rising one upside down.
void stampBow(BITMAP* sheet, const ArtBook& book, bool drawn, int aimRow, int x, int y) {
    std::string name = std::string(drawn ? "bowdrawn_" : "bow_") + (aimRow == 1 ? "level" : "up");
    stampMap(sheet, book.get(name), x, y, false, aimRow == 2);
}

// Player cells: cell k sits at (16 * (k mod 10), 16 * (k div 10 + 1)); k is
// aim row * 10 + facing * 5 + pose. Left-facing cells mirror the right ones.
void paintPlayer(BITMAP* sheet, const ArtBook& book) {
    const char* bodies[] = {"body_rise", "body_fall1", "body_fall2", "body_charge", "body_fire"};
    for (int row = 0; row < 3; ++row)
        for (int pose = 0; pose < 5; ++pose) {
            int x = 16 * pose, y = 16 * (row + 1);
            stampMap(sheet, book.get(bodies[pose]), x, y);
            stampBow(sheet, book, pose == 3, row, x, y);
            if (pose == 4) {
                // The spark of an arrow just let go, ahead of the bow.
                const int sparkRow[] = {1, 9, 14};
                int fx = x + 14, fy = y + sparkRow[row];
                putpixel(sheet, fx, fy, rgb(255, 180, 60));
                putpixel(sheet, fx - 1, fy, rgb(255, 246, 150));
                putpixel(sheet, fx, fy - 1, rgb(255, 246, 150));
                putpixel(sheet, fx, fy + 1, rgb(255, 246, 150));
            }
            outlineRect(sheet, x, y, 16, 16, kInk, false);
            mirrorCopy(sheet, x, y, 16, 16, x + 80, y);
        }
}

// The ghost of a materialising enemy: every opaque pixel of the source cell
// lightened toward tint, on alternate rows (scan lines) or in a checker.
void ghostCell(BITMAP* sheet, int sx, int sy, int dx, int dy, int tint, bool checker) {
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            int c = getpixel(sheet, sx + i, sy + j);
            bool keep = checker ? ((i + j) & 1) == 0 : (j & 1) == 0;
            if (c == kMask || !keep) continue;
            putpixel(sheet, dx + i, dy + j, mixColor(c, tint, 3, 4));
        }
}

// Enemy rows at y = 64 + 32 * kind: cell 0 moves left, cell 2 right, cells 1
// and 3 are the two looks of materialising.
void paintEnemies(BITMAP* sheet) {
    for (int kind = 0; kind < kEnemyKinds; ++kind) {
        int y = 64 + 32 * kind;
        drawEnemy(sheet, kind, 0, y);
        outlineRect(sheet, 0, y, 32, 32, kInk, false);
        mirrorCopy(sheet, 0, y, 32, 32, 64, y);
        ghostCell(sheet, 0, y, 32, y, rgb(200, 255, 255), false);
        ghostCell(sheet, 64, y, 96, y, rgb(255, 200, 255), true);
    }
}

// Lettering centred in the span x .. x + w - 1, its top at y.
void drawCentred(BITMAP* sheet, const ArtBook& book, const char* text, int x, int w, int y,
                 const LetterStyle& style) {
    drawLetters(sheet, book, text, x + (w - textWidth(book, text, style)) / 2, y, style);
}

// Deterministic sparkle positions, the same on every build.
unsigned nextRandom(unsigned& state) {
    state = state * 1103515245u + 12345u;
    return state >> 16 & 0x7FFF;
}

void roundedPanel(BITMAP* sheet, int x, int y, int w, int h, int radius, int top, int bottom) {
    for (int j = 0; j < h; ++j) {
        int inset = 0;
        int edge = j < radius ? radius - j : (j >= h - radius ? j - (h - radius - 1) : 0);
        if (edge > 0)
            inset = radius - static_cast<int>(std::sqrt(radius * radius - edge * edge + 0.5));
        hline(sheet, x + inset, y + j, x + w - 1 - inset, mixColor(top, bottom, j, h - 1));
    }
}

void sparkle(BITMAP* sheet, int x, int y, int colour) {
    putpixel(sheet, x, y, rgb(255, 255, 255));
    putpixel(sheet, x - 1, y, colour);
    putpixel(sheet, x + 1, y, colour);
    putpixel(sheet, x, y - 1, colour);
    putpixel(sheet, x, y + 1, colour);
}

// An arrow flying right: shaft from x0 to x1 at row y, head and fletching.
void arrow(BITMAP* sheet, int x0, int x1, int y) {
    hline(sheet, x0, y, x1, rgb(250, 210, 120));
    hline(sheet, x0, y + 1, x1, rgb(170, 110, 50));
    triangle(sheet, x1, y - 4, x1, y + 5, x1 + 7, y, rgb(200, 226, 255));
    line(sheet, x1, y - 4, x1 + 7, y, rgb(255, 255, 255));
    for (int k = 0; k < 3; ++k) {
        line(sheet, x0 + 2 * k, y - 1, x0 + 2 * k - 3, y - 4, rgb(222, 64, 84));
        line(sheet, x0 + 2 * k, y + 2, x0 + 2 * k - 3, y + 5, rgb(134, 36, 76));
    }
}

// Title picture at (0, 160), 160 x 96: a night panel with a crescent moon,
// the name, an arrow beneath it and the hero falling beside it.
void paintTitle(BITMAP* sheet, const ArtBook& book) {
    const int x = 0, y = 160, w = 160, h = 96;
    roundedPanel(sheet, x, y, w, h, 8, rgb(34, 24, 72), rgb(10, 10, 30));
    unsigned seed = 7;
    for (int k = 0; k < 40; ++k) {
        int sx = x + 6 + static_cast<int>(nextRandom(seed) % (w - 12));
        int sy = y + 5 + static_cast<int>(nextRandom(seed) % (h - 10));
        int c = mixColor(rgb(90, 90, 150), rgb(230, 230, 255),
                         static_cast<int>(nextRandom(seed) % 4), 3);
        putpixel(sheet, sx, sy, c);
    }
    circlefill(sheet, x + 140, y + 13, 8, rgb(250, 236, 170));
    circlefill(sheet, x + 144, y + 10, 7, mixColor(rgb(34, 24, 72), rgb(10, 10, 30), 10, 95));
    sparkle(sheet, x + 22, y + 14, rgb(150, 170, 255));
    sparkle(sheet, x + 108, y + 70, rgb(150, 170, 255));

    drawCentred(sheet, book, "quillowbrant", x, w, y + 24,
                {.scale = 2,
                 .top = rgb(200, 255, 170),
                 .bottom = rgb(40, 150, 90),
                 .outline = rgb(14, 10, 30),
                 .shadow = rgb(8, 40, 40)});

    arrow(sheet, x + 42, x + 128, y + 58);
    // The hero, drawn twice its size, falling with its bow level.
    BITMAP* hero = create_bitmap_ex(32, 16, 16);
    blit(sheet, hero, 16, 32, 0, 0, 16, 16);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            int c = getpixel(hero, i, j);
            if (c != kMask)
                rectfill(sheet, x + 8 + 2 * i, y + 43 + 2 * j, x + 9 + 2 * i, y + 44 + 2 * j, c);
        }
    destroy_bitmap(hero);
    textout_right_ex(sheet, font, "fall, aim, fire", x + w - 10, y + 78, rgb(150, 150, 200), -1);
    // A thin light rim around the panel.
    outlineRect(sheet, x, y, w, h, rgb(120, 110, 200), false);
}

// The label at (16, 0), 88 x 16: a small tag with the version.
void paintLabel(BITMAP* sheet) {
    const int x = 16, y = 0, w = 88, h = 16;
    roundedPanel(sheet, x + 1, y + 1, w - 2, h - 2, 5, rgb(60, 44, 110), rgb(24, 18, 52));
    outlineRect(sheet, x, y, w, h, rgb(140, 130, 210), false);
    arrow(sheet, x + 8, x + 18, y + 7);
    textout_ex(sheet, font, "ver 1.0", x + 30, y + 4, rgb(220, 220, 255), -1);
}

// Clear picture at (160, 160), 176 x 48: golden "CLEAR!" among sparkles.
void paintClear(BITMAP* sheet, const ArtBook& book) {
    const int x = 160, y = 160, w = 176;
    drawCentred(sheet, book, "CLEAR!", x, w, y + 8,
                {.scale = 4,
                 .top = rgb(255, 250, 190),
                 .bottom = rgb(230, 130, 30),
                 .outline = rgb(60, 24, 8),
                 .shadow = rgb(110, 50, 10)});
    sparkle(sheet, x + 6, y + 8, rgb(255, 220, 120));
    sparkle(sheet, x + 168, y + 38, rgb(255, 220, 120));
    sparkle(sheet, x + 170, y + 6, rgb(255, 220, 120));
    sparkle(sheet, x + 5, y + 40, rgb(255, 220, 120));
}

// Game-over picture at (160, 224), 160 x 48: the words on a crimson ribbon.
void paintGameOver(BITMAP* sheet, const ArtBook& book) {
    const int x = 160, y = 224, w = 160;
    const int dark = rgb(80, 10, 30), mid = rgb(150, 24, 48);
    // The ribbon's folded tails, then its face.
    int leftTail[] = {x + 2, y + 16, x + 22, y + 16, x + 22, y + 40, x + 2, y + 40, x + 10, y + 28};
    int rightTail[] = {x + 157, y + 16,  x + 137, y + 16,  x + 137,
                       y + 40,  x + 157, y + 40,  x + 149, y + 28};
    polygon(sheet, 5, leftTail, dark);
    polygon(sheet, 5, rightTail, dark);
    for (int j = 0; j < 26; ++j)
        hline(sheet, x + 14, y + 10 + j, x + 145, mixColor(rgb(200, 40, 64), mid, j, 25));
    hline(sheet, x + 14, y + 11, x + 145, rgb(240, 110, 120));
    outlineRect(sheet, x, y, w, 48, rgb(30, 4, 14), false);
    drawCentred(sheet, book, "GAME OVER", x, w, y + 16,
                {.scale = 2,
                 .top = rgb(255, 255, 255),
                 .bottom = rgb(255, 190, 200),
                 .outline = rgb(50, 6, 20),
                 .shadow = rgb(90, 10, 34)});
}
} // namespace

BITMAP* paintSheet(const ArtBook& book) {
    BITMAP* sheet = create_bitmap_ex(32, kSheetWidth, kSheetHeight);
    if (!sheet) return nullptr;
    clear_to_color(sheet, kMask);
    paintPalette(sheet, book);
    paintPlayer(sheet, book);
    paintEnemies(sheet);
    paintLabel(sheet);
    paintTitle(sheet, book);
    paintClear(sheet, book);
    paintGameOver(sheet, book);
    return sheet;
}
