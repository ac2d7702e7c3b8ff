// SPDX-License-Identifier: MIT
// The recording of the live game in play, as the page streams it to a hall
// (web/site/live.js): the log's header values, the frame the recording is
// complete to, and its events from a given one on, each with the frame it
// happened in counted from the recording's start (the sum of the log's
// frame gaps up to it). Every later event will be at the complete frame or
// after, since the next event's gap is at least the frames counted since
// the last one.
//
// Text, one line each:
//   SEED TYPE LEVEL VERSION COMPLETE EVENTS
//   FRAME CODE KIND          for each event from `from` on
// empty when no recording runs (no logger, or one that replays).
//
// Called by WebExports.cpp (qb_live_recording) between animation frames.
#pragma once

#include <string>

class GmKeyLogger;

std::string liveRecordingText(const GmKeyLogger* logger, int type, int level, int from);
