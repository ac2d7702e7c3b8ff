// SPDX-License-Identifier: MIT
// The page at /watch/ID: a verified game played back in the page by the
// browser build (quillowbrant.js and the page's modules from /play/, the
// log from /replays/ID.log through data-log), with the player's name, score,
// rank and play time beside it, and the buttons of the hall's watch.js
// (pause, fast-forward, start again, through the page's own /play/game.js;
// the keys P and F work as in the game).
// The game's markup is the browser build's own, taken from its index.html,
// so that the two pages cannot drift apart: exactly what stands between the
// lines kGameMarkupBegin and kGameMarkupEnd, which must begin with its
// <main> element (the one page.js looks up by its ids). index.html without
// the two marks, with one of them twice, or with other markup first gives
// no watch pages, with the reason (qbhall says it as it starts; configuring
// the build checks web/site/index.html the same way). The address's parameters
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

inline constexpr const char* kGameMarkupBegin = "<!-- quillowbrant game markup -->";
inline constexpr const char* kGameMarkupEnd = "<!-- end of quillowbrant game markup -->";

struct GameMarkup {
    std::string markup; // empty when there is a fault
    std::string fault;  // why index.html gives no game markup
};

// The game's markup in the site's index.html with the game's log (id) as
// its <main> element's data-log.
GameMarkup gameMarkup(const std::string& siteIndex, long long id);
// The same markup with attributes (each with its leading blank) on <main>.
GameMarkup gameMarkupWith(const std::string& siteIndex, const std::string& attributes);

// replay is verified (score, frames and rank set); gameMarkup from gameMarkup().markup.
std::string renderWatchPage(const ReplayRecord& replay, const std::string& gameMarkup);

// What every page that plays a game in the hall starts with, up to and with
// the game's markup: the head titled "TITLE · quillowbrant hall of fame" with
// the game's stylesheet and scripts and the page's own module script, the
// hall's header and navigation. Used by the watch page and the live page.
std::string gamePageOpening(const std::string& title, const std::string& script,
                            const std::string& gameMarkup);

std::string renderMissingGame(const std::string& why);
