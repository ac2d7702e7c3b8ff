// SPDX-License-Identifier: MIT
// Times and durations as the hall shows them: Unix milliseconds from the
// system clock, ISO 8601 UTC text to the second ("2026-12-15T18:16:18Z"), and
// play time as minutes:seconds from a frame count at the game's nominal 60
// frames a second (432,000 frames are two hours).
//
// Called by the HTTP handlers, the page, the workers and the backups' names.
#pragma once

#include <string>

long long nowMs();

std::string isoUtc(long long unixMs);

// The same time for a file name: "20261215-181618".
std::string compactUtc(long long unixMs);

// "2:05" for 7500 frames; hours stay in the minutes ("125:00").
std::string playTime(long long frames);
