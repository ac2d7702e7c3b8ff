// SPDX-License-Identifier: MIT
// Paints every area of the sprite sheet from the art book: palette strip,
// label, player cells, enemy cells, title, clear and game-over pictures.
// The layout is the one the game cuts (see src/gfx/SpriteSheet.h).
#pragma once

#include "ArtBook.h"

#include <allegro.h>

inline constexpr int kSheetWidth = 336;
inline constexpr int kSheetHeight = 272;

// A new 32-bit sheet; the caller destroys it.
BITMAP* paintSheet(const ArtBook& book);
