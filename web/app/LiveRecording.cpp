// SPDX-License-Identifier: MIT
#include "app/LiveRecording.h"

#include "input/GmKeyLogger.h"

#include <cstdio>

// Walks the log once, summing gaps into absolute frames, and formats the header last because it
// needs the final sum.
std::string liveRecordingText(const GmKeyLogger* logger, int type, int level, int from) {
    if (!logger || logger->mode != GmKeyLogger::LOG_RECORD) return "";
    long long frame = 0;
    std::string events;
    char line[64];
    for (int i = 0; i < logger->eventIndex; ++i) {
        // Added before the skip below: gaps 5 and 3 with from 1 give frame 8, not 3.
        frame += logger->events[i].frames;
        if (i < from) continue;
        std::snprintf(line, sizeof line, "%lld %d %d\n", frame, logger->events[i].code,
                      logger->events[i].kind);
        events += line;
    }
    // The buffer is free for reuse, as events holds copies.
    std::snprintf(line, sizeof line, "%d %d %d %d %lld %d\n", logger->seed, type, level,
                  GmKeyLogger::KEYLOG_VERSION, frame + logger->framesSince, logger->eventIndex);
    return line + events;
}
