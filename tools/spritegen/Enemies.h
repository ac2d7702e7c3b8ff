// SPDX-License-Identifier: MIT
// The three enemy kinds, drawn with shapes into 32 x 32 cells, facing left.
#pragma once

#include <allegro.h>

inline constexpr int kEnemyKinds = 3;

// Draws kind 0 (ember mite), 1 (frost jelly) or 2 (moss bat) with its cell's
// top-left corner at (x, y), onto a cell that holds only the mask colour.
void drawEnemy(BITMAP* dst, int kind, int x, int y);
