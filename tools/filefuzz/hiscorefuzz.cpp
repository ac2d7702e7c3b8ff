// SPDX-License-Identifier: MIT
// libFuzzer target for the high-score file reader (GmSettings::loadHiScores).
// Every input is read as a score file; the table is then saved and read back
// and must be the same. Any crash, sanitizer report, leak, hang or a table
// that does not survive its own save is a fault.
#include "FuzzFile.h"

#include "core/GmSettings.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GmSettings first, second;
    const std::string& in = fuzzFilePath("score_in");
    writeFuzzFile(in, data, size);
    std::memset(&first, 0x5a, sizeof first);
    first.loadHiScores(in.c_str());

    const std::string& out = fuzzFilePath("score_out");
    first.saveHiScores(out.c_str());
    std::memset(&second, 0xa5, sizeof second);
    second.loadHiScores(out.c_str());
    if (std::memcmp(first.hiScore, second.hiScore, sizeof first.hiScore) != 0) std::abort();
    return 0;
}
