// SPDX-License-Identifier: MIT
// The page at /live/ID: a live game played in the page a few seconds behind
// its player, by the browser build (its page.js and game.js from /play/,
// the game's markup as the watch page takes it, without a log) and the
// hall's livewatch.js, which fetches the index and the segments, feeds them
// to the replay, keeps its buffer and turns the page into the game's
// /watch/ID page when it has its verdict. Beside the game: the player's
// name, the score so far, the play time, the state and the buffer. Names go
// through htmlEscape; the write token is never on it.
//
// Called by HallServer's GET /live/ID.
#pragma once

#include "store/HallStore.h"

#include <string>

// gameMarkup from gameMarkupWith(index, "").markup.
std::string renderLivePage(const LiveGame& game, const std::string& gameMarkup);
