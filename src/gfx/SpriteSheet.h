// SPDX-License-Identifier: MIT
// Loading the sprite sheet, the one image file all pictures of the game are
// cut from (GmGfx's set-up calls it). Tasks cut sub-bitmaps from fixed areas
// of it; they all lie within its top-left kSheetMinWidth x kSheetMinHeight
// pixels:
//   (8..15, 0)         eight palette colours
//   (16, 0)   88 x 16  label of the title screen
//   (0, 16)  160 x 48  30 player cells of 16 x 16, ten a row
//   (0, 64)  128 x 96  three enemy kinds, a row of four 32 x 32 cells each
//   (0, 160) 160 x 96  title picture
//   (160, 160) 176 x 48 clear picture; (160, 224) 160 x 48 game-over picture
#pragma once

#include <allegro.h>

inline constexpr int kSheetMinWidth = 336;
inline constexpr int kSheetMinHeight = 272;

// Reads the bitmap file at path and converts it to `depth` bits per pixel
// into *sheet. 0 on success; -3 when the file is missing, unreadable or too
// small to hold the layout ("failed to open bitmap" through allegro_message);
// -5 when memory runs out. Nothing is left allocated on failure.
int loadSpriteSheetFile(const char* path, int depth, BITMAP** sheet);
