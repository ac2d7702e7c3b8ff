// SPDX-License-Identifier: MIT
#include "stage/StageData.h"

#include "core/TextScanner.h"

#include <string>

StageData::StageData() : stageCount(0) {
    for (auto& stage : stageTable)
        for (auto& triple : stage) triple[0] = triple[1] = triple[2] = -1;
}

int LoadStageDataE(StageData& data, const char* path) {
    std::string text;
    if (!TextScanner::readFile(path, text, StageData::kMaxFileBytes)) return -3;
    TextScanner in(std::move(text));

    // A header line that does not match leaves its value as it was, so a
    // missing version line keeps the first line's version.
    int version = 0, count = 0;
    in.scan("Tovaskin Qell StageData Ver. %8d\n", &version);
    in.scan("number of stages: %d\n", &count);
    in.scan("version: %8d\n", &version);
    if (version != StageData::kVersion || count <= 0) return -3;
    if (count > StageData::kMaxStages) return -4;
    data.stageCount = count;

    for (int i = 0; i < count; ++i) {
        int number = -1, length = 0;
        in.scan("begin stage: %d\n", &number);
        in.scan("data length: %d\n", &length);
        if (number != i || length <= 0) return -3;
        if (length > StageData::kMaxTriples) return -4;
        for (int j = 0; j < length; ++j) {
            int* t = data.stageTable[i][j];
            // One or two values are accepted: the rest keep what they held.
            if (in.scan("%d, %d, %d\n", &t[0], &t[1], &t[2]) <= 0) return -1;
        }
    }
    return 0;
}
