// SPDX-License-Identifier: MIT
// The hall's one HTML page: the ranking (rank, name, score, play time, date,
// a download link), the upload form and how to watch a downloaded log. The
// stylesheet and the small script (which uploads through the API, follows
// the verification and redraws the ranking) are the page's own, inline; the
// Content-Security-Policy header names their hashes, so nothing else may run
// or load. Every name goes through htmlEscape; the script writes names with
// textContent only.
//
// Called by the handler of GET / (HallServer).
#pragma once

#include "store/HallStore.h"

#include <string>
#include <string_view>

// The five characters that matter in HTML text and quoted attributes.
std::string htmlEscape(std::string_view text);

// The page showing page.scores, which start at offset, pageSize per page.
std::string renderHallPage(const ScorePage& page, long long offset, long long pageSize);

// The Content-Security-Policy header for the page.
const std::string& hallPagePolicy();
