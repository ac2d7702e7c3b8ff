// SPDX-License-Identifier: MIT
// The hall's own stylesheet and scripts, from hall/site/, built into the
// program (hall/CMakeLists.txt writes them into a generated source) and
// served under /hall/ with the browser build's files' rules (StaticBody):
//   hall.css     the ranking's, the watch page's and the missing game's style
//   hall.js      the ranking's upload form and redraw
//   playtime.js  play time from frames, the copy of TimeText's playTime
//   watch.js     the watch page's buttons and its score check
//   verdict.js   following an upload's verdict (web/site's, shared with the
//                play page's upload)
//
// Used by HallServer.
#pragma once

#include "http/StaticBody.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct HallAssetFile {
    const char* name;
    std::string_view text;
};
extern const HallAssetFile kHallAssetFiles[];
extern const std::size_t kHallAssetFileCount;

// The file by its name (compressed once, on first use), or null.
std::shared_ptr<const StaticBody> hallAsset(const std::string& name);
