// SPDX-License-Identifier: MIT
// The page at /watch/ID: a verified game played back in the page by the
// browser build (quillowbrant.js and the page's modules from /play/, the
// log from /replays/ID.log through data-log), with the player's name, score,
// rank and play time beside it, and the buttons of the hall's watch.js
// (pause, fast-forward, start again, through the page's own /play/game.js;
// the keys P and F work as in the game).
// The game's markup is the browser build's own, taken from its index.html
// (the <main id="quillowbrant"> element, which page.js looks up by its ids),
// so that the two pages cannot drift apart. The address's parameters
// (pause_at, R, K, C) reach page.js as on /play/, and so does its
// window.quillowbrant test interface.
//
// renderMissingGame is the 404 page for an id that is not a verified game
// on view (queued, verifying, rejected, hidden, unknown): a sentence and a
// link back to the ranking, never a player that cannot play.
//
// Called by HallServer's GET /watch/ID.
#pragma once

#include "store/HallStore.h"

#include <string>

// The <main id="quillowbrant"> element of the site's index.html with the
// game's log as its data-log; empty when the page has none.
std::string gameMarkup(const std::string& siteIndex, long long id);

// replay is verified (score, frames and rank set); gameMarkup from gameMarkup().
std::string renderWatchPage(const ReplayRecord& replay, const std::string& gameMarkup);

std::string renderMissingGame(const std::string& why);
