// SPDX-License-Identifier: MIT
// The hall's main HTML page: the ranking (rank, name, score, play time, date,
// a Watch link and a download link), the upload form and how to watch a
// game. Its stylesheet and script are the hall's own files under /hall/
// (HallAssets: the script uploads through the API, follows the verification
// and redraws the ranking), never inline, so that the one
// Content-Security-Policy of every hall page (hallPagePolicy) lets nothing
// run or load from elsewhere. Every name goes through htmlEscape; the script
// writes names with textContent only. Without the browser build (inPage
// false) the page has no Watch links and no Play link, and tells how to
// watch a downloaded log with the game.
//
// Called by the handler of GET / (HallServer); pageHead and withThousands by
// the watch page too (WatchPage).
#pragma once

#include "store/HallStore.h"

#include <string>
#include <string_view>
#include <vector>

// The five characters that matter in HTML text and quoted attributes.
std::string htmlEscape(std::string_view text);

// The page showing page.scores, which start at offset, pageSize per page,
// and with the browser build (inPage) the games live now with a Watch link
// to /live/ID; a game that was played live is marked so in the ranking.
std::string renderHallPage(const ScorePage& page, long long offset, long long pageSize, bool inPage,
                           const std::vector<LiveGame>& live = {});

// The Content-Security-Policy header of the hall's pages and the browser
// build's: this origin's files only, and WebAssembly compiled from them.
const std::string& hallPagePolicy();

// A page's start up to its stylesheets, firstStyle (when not empty) and then
// /hall/hall.css, inside an open <head>.
std::string pageHead(const std::string& title, const std::string& firstStyle = "");

// "12,345".
std::string withThousands(long long n);
