// SPDX-License-Identifier: MIT
// libFuzzer target for the replay log loader (GmKeyLogger::loadE). Every
// input is loaded as a log; a log that loads has all its events touched, is
// saved and loaded again, and must come back with the same events, level and
// type. Any crash, sanitizer report, leak, hang or a log that does not
// survive its own save is a fault.
#include "FuzzFile.h"

#include "core/GmSettings.h"
#include "input/GmKeyLogger.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;

    const std::string& in = fuzzFilePath("keylog_in");
    writeFuzzFile(in, data, size);
    GmKeyLogger first;
    if (first.loadE(in.c_str()) != 0) return 0;
    if (first.eventLimit > 0 && !first.events) std::abort();

    // Saving writes the events up to eventIndex: all of them.
    first.eventIndex = first.eventLimit < 0 ? 0 : first.eventLimit;
    const int level = settings.level;
    const int type = settings.type;
    const std::string& out = fuzzFilePath("keylog_out");
    if (first.saveE(out.c_str()) != 0) std::abort();

    settings.level = settings.type = -12345;
    GmKeyLogger second;
    int loaded = second.loadE(out.c_str());
    if (loaded != 0 || second.eventLimit != first.eventIndex) std::abort();
    if (settings.level != level || settings.type != type) std::abort();
    for (int i = 0; i < first.eventIndex; ++i) {
        const KeyLogEvent& a = first.events[i];
        const KeyLogEvent& b = second.events[i];
        if (a.frames != b.frames || a.code != b.code || a.kind != b.kind) std::abort();
    }
    return 0;
}
