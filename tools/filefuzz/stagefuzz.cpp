// SPDX-License-Identifier: MIT
// libFuzzer target for the stage data loader (LoadStageDataE). Every input is
// loaded into a fresh table; besides crashes, sanitizer reports, leaks and
// hangs, a result outside the documented codes, a stage count out of range,
// a success without stages, or a stage beyond the count touched is a fault.
#include "FuzzFile.h"

#include "stage/StageData.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& in = fuzzFilePath("stage.txt");
    writeFuzzFile(in, data, size);
    auto table = std::make_unique<StageData>();
    int result = LoadStageDataE(*table, in.c_str());
    if (result != 0 && result != -1 && result != -3 && result != -4) std::abort();
    if (table->stageCount < 0 || table->stageCount > StageData::kMaxStages) std::abort();
    if (result == 0 && table->stageCount < 1) std::abort();
    for (int s = table->stageCount; s < StageData::kMaxStages; ++s)
        for (const auto& triple : table->stageTable[s])
            if (triple[0] != -1 || triple[1] != -1 || triple[2] != -1) std::abort();
    return 0;
}
