// SPDX-License-Identifier: MIT
#include "Enemies.h"

#include "Painter.h"

#include <cmath>

namespace {
// Paints one enemy into a 32 x 32 cell out of Allegro shapes. drawEnemy picks the painter, and
// each painter works from back to front, so later shapes cover the joints of earlier ones and the
// order of calls matters. Coordinates are offsets from the cell corner (x, y). Nothing clips to
// the cell, so a changed shape must stay within offsets 0 to 31.
constexpr double kTurn = 6.283185307179586;

// Rounds each offset before adding the cell corner, so a shape keeps the same pixels in whichever
// cell it is drawn.
void triangleAt(BITMAP* dst, int x, int y, double ax, double ay, double bx, double by, double cx,
                double cy, int colour) {
    triangle(dst, x + static_cast<int>(std::lround(ax)), y + static_cast<int>(std::lround(ay)),
             x + static_cast<int>(std::lround(bx)), y + static_cast<int>(std::lround(by)),
             x + static_cast<int>(std::lround(cx)), y + static_cast<int>(std::lround(cy)), colour);
}

// A red spiky orb with one big eye and two fangs.
void emberMite(BITMAP* d, int x, int y) {
    const int cx = 16, cy = 17;
    for (int k = 0; k < 8; ++k) {
        // The half step keeps spikes off the axes: k = 0 points 22.5 degrees below the horizontal,
        // with its tip at offset (29, 22). The base corners, 8 from the centre, vanish under the
        // body disc of radius 10.
        double a = (k + 0.5) * kTurn / 8;
        double s = 0.32;
        triangleAt(d, x, y, cx + 8 * std::cos(a - s), cy + 8 * std::sin(a - s),
                   cx + 8 * std::cos(a + s), cy + 8 * std::sin(a + s), cx + 14 * std::cos(a),
                   cy + 14 * std::sin(a), rgb(150, 30, 46));
    }
    circlefill(d, x + cx, y + cy, 10, rgb(148, 28, 46));
    circlefill(d, x + cx - 1, y + cy - 1, 8, rgb(218, 58, 62));
    circlefill(d, x + cx - 3, y + cy - 4, 3, rgb(250, 134, 110));
    putpixel(d, x + cx - 4, y + cy - 5, rgb(255, 220, 200));
    ellipsefill(d, x + cx - 3, y + cy + 1, 4, 4, rgb(255, 246, 230));
    circlefill(d, x + cx - 5, y + cy + 1, 2, rgb(34, 18, 40));
    putpixel(d, x + cx - 6, y + cy, rgb(255, 255, 255));
    triangle(d, x + cx - 6, y + cy + 6, x + cx - 4, y + cy + 6, x + cx - 5, y + cy + 9,
             rgb(255, 246, 230));
    triangle(d, x + cx - 1, y + cy + 6, x + cx + 1, y + cy + 6, x + cx, y + cy + 9,
             rgb(255, 246, 230));
}

// A blue jelly: a dome with two eyes over five wavy tentacles.
void frostJelly(BITMAP* d, int x, int y) {
    ellipsefill(d, x + 16, y + 14, 12, 11, rgb(64, 140, 218));
    ellipsefill(d, x + 16, y + 12, 10, 8, rgb(90, 172, 236));
    // Cuts the lower half of the dome back to the mask colour. It has to run before the tentacles,
    // which hang in the cleared rows; the flat ellipse drawn after them hides the cut.
    rectfill(d, x + 3, y + 15, x + 29, y + 26, kMask);
    for (int t = 0; t < 5; ++t) {
        int x0 = 7 + 4 * t;
        for (int yy = 15; yy <= 29; ++yy) {
            // The sine sways a tentacle up to 2 pixels either way, and 3 * t shifts the wave so
            // that neighbours differ. For t = 0 and yy = 15 the offset rounds to 1, giving column
            // 8.
            int xx = x0 + static_cast<int>(std::lround(1.6 * std::sin((yy + 3 * t) / 2.2)));
            int colour = mixColor(rgb(120, 200, 246), rgb(54, 96, 196), yy - 15, 14);
            putpixel(d, x + xx, y + yy, colour);
            // Two pixels wide down to row 23, then one, which tapers the tip.
            if (yy < 24) putpixel(d, x + xx + 1, y + yy, colour);
        }
    }
    ellipsefill(d, x + 16, y + 15, 12, 2, rgb(40, 92, 176));
    ellipsefill(d, x + 11, y + 7, 4, 2, rgb(190, 236, 255));
    putpixel(d, x + 9, y + 6, rgb(255, 255, 255));
    for (int e = 0; e < 2; ++e) {
        int ex = 9 + 7 * e;
        rectfill(d, x + ex, y + 10, x + ex + 2, y + 13, rgb(24, 30, 64));
        putpixel(d, x + ex, y + 10, rgb(255, 255, 255));
    }
}

// A green bat around one red eye, with horns and membrane wings.
void mossBat(BITMAP* d, int x, int y) {
    const int wing = rgb(50, 124, 64), vein = rgb(30, 78, 44);
    // Corners run around the outline as x, y pairs. The right wing mirrors the left about column
    // 16, so matching x offsets add up to 32, such as 2 and 30; change both together.
    int left[] = {x + 13, y + 13, x + 2,  y + 5,  x + 1,  y + 17, x + 4,
                  y + 23, x + 7,  y + 19, x + 10, y + 23, x + 13, y + 19};
    int right[] = {x + 19, y + 13, x + 30, y + 5,  x + 31, y + 17, x + 28,
                   y + 23, x + 25, y + 19, x + 22, y + 23, x + 19, y + 19};
    polygon(d, 7, left, wing);
    polygon(d, 7, right, wing);
    line(d, x + 13, y + 15, x + 3, y + 7, vein);
    line(d, x + 13, y + 16, x + 4, y + 21, vein);
    line(d, x + 19, y + 15, x + 29, y + 7, vein);
    line(d, x + 19, y + 16, x + 28, y + 21, vein);
    triangle(d, x + 10, y + 11, x + 13, y + 3, x + 15, y + 10, rgb(118, 168, 48));
    triangle(d, x + 17, y + 10, x + 20, y + 3, x + 22, y + 11, rgb(118, 168, 48));
    circlefill(d, x + 16, y + 16, 8, rgb(124, 176, 50));
    circlefill(d, x + 15, y + 15, 7, rgb(166, 212, 70));
    // Each inner disc sits further left than the one around it, which turns the gaze to the left.
    circlefill(d, x + 14, y + 15, 5, rgb(255, 250, 232));
    circlefill(d, x + 12, y + 15, 3, rgb(214, 52, 40));
    circlefill(d, x + 11, y + 15, 1, rgb(30, 14, 20));
    putpixel(d, x + 11, y + 13, rgb(255, 255, 255));
    triangle(d, x + 13, y + 22, x + 15, y + 22, x + 14, y + 25, rgb(255, 250, 232));
    triangle(d, x + 17, y + 22, x + 19, y + 22, x + 18, y + 25, rgb(255, 250, 232));
}
} // namespace

void drawEnemy(BITMAP* dst, int kind, int x, int y) {
    switch (kind) {
    case 0:
        emberMite(dst, x, y);
        break;
    case 1:
        frostJelly(dst, x, y);
        break;
    // Any kind other than 0 and 1 ends up here, not just 2.
    default:
        mossBat(dst, x, y);
        break;
    }
}
