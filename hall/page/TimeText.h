// SPDX-License-Identifier: MIT
// Times and durations as the hall shows them: Unix milliseconds from the
// system clock, ISO 8601 UTC text to the second ("2026-12-15T18:16:18Z"), and
// play time from a frame count at the game's own tick of 16 ms a frame (so
// 432,000 frames are 1:55:12, not two hours). The hall's pages show play
// time with a copy of playTime in JavaScript (hall/site/playtime.js), which
// the browser tests hold to the same table of cases.
//
// Called by the HTTP handlers, the page, the workers and the backups' names.
#pragma once

#include <string>

long long nowMs();

std::string isoUtc(long long unixMs);

// The same time for a file name: "20261215-181618".
std::string compactUtc(long long unixMs);

// Under an hour minutes:seconds.tenths, the tenths cut, not rounded (2,434
// frames are 38.944 s: "0:38.9"); from an hour on hours:minutes:seconds
// ("1:55:12"). A negative count is 0.
std::string playTime(long long frames);
