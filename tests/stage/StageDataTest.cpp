// SPDX-License-Identifier: MIT
#include "stage/StageData.h"
#include "support/RegressFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
std::string header(int stages, const char* version1 = "61126", const char* version3 = "61126") {
    return std::string("Tovaskin Qell StageData Ver. ") + version1 +
           "\nnumber of stages: " + std::to_string(stages) + "\nversion: " + version3 + "\n";
}

// Writes one stage block. The stated length and the number of triples are independent, so block(0,
// 3, 2) promises three but holds only "0, 0, 0" and "1, 10, -1". Triple j is j, 10 * j, -j, which
// lets a misplaced value show.
std::string block(int number, int length, int triples) {
    std::string s = "begin stage: " + std::to_string(number) +
                    "\ndata length: " + std::to_string(length) + "\n";
    for (int j = 0; j < triples; ++j)
        s += std::to_string(j) + ", " + std::to_string(10 * j) + ", " + std::to_string(-j) + "\n";
    return s;
}

// A well-formed file: the blocks are numbered from 0 in order and each holds as many triples as it
// states.
std::string stages(int count, int length) {
    std::string s = header(count);
    for (int i = 0; i < count; ++i) s += block(i, length, length);
    return s;
}
} // namespace

// Good and damaged files: the result, the stage count left behind and the
// first triples of stage 0.
TEST(StageDataFile, LoadsOrRefusesWithItsResult) {
    // An entry of -1, -1, -1 in firstTriples checks that the slot was left unfilled; an empty list
    // checks no triple at all.
    struct Case {
        const char* name;
        std::string text;
        int result;
        int stageCount;
        std::vector<std::array<int, 3>> firstTriples;
    };
    // In these cases -3 answers a bad header or block heading, a count below 1 included, -4 a
    // count above 16 stages or 256 triples, and -1 triples that cannot be read. Once the header is
    // accepted its stage count stays, even if a block is then refused.
    const Case cases[] = {
        {"one stage", stages(1, 2), 0, 1, {{0, 0, 0}, {1, 10, -1}, {-1, -1, -1}}},
        {"version only on line 3", header(1, "1", "61126") + block(0, 1, 1), 0, 1, {{0, 0, 0}}},
        {"padded versions", header(1, "   61126", "   61126") + block(0, 1, 1), 0, 1, {{0, 0, 0}}},
        {"wrong version on line 3", header(1, "61126", "61125") + block(0, 1, 1), -3, 0, {}},
        {"no version line keeps line 1",
         "Tovaskin Qell StageData Ver. 61126\nnumber of stages: 1\n" + block(0, 1, 1),
         0,
         1,
         {{0, 0, 0}}},
        {"sixteen stages", stages(16, 1), 0, 16, {{0, 0, 0}}},
        {"seventeen stages", header(17), -4, 0, {}},
        {"no stages", header(0), -3, 0, {}},
        {"negative stage count", header(-2), -3, 0, {}},
        {"256 triples", stages(1, 256), 0, 1, {{0, 0, 0}, {1, 10, -1}}},
        {"257 triples", header(1) + block(0, 257, 257), -4, 1, {{-1, -1, -1}}},
        {"length 0", header(1) + block(0, 0, 0), -3, 1, {}},
        {"first block numbered 1", header(1) + block(1, 1, 1), -3, 1, {}},
        {"missing stage-number line", header(1) + "data length: 1\n1, 2, 3\n", -3, 1, {}},
        {"ends inside the triples", header(1) + block(0, 3, 2), -1, 1, {{0, 0, 0}, {1, 10, -1}}},
        {"no blanks after commas",
         header(1) + "begin stage: 0\ndata length: 1\n4,5,6\n",
         0,
         1,
         {{4, 5, 6}}},
        // A blank before a comma stops the triple; the next one meets the comma.
        {"blank before a comma, last triple",
         header(1) + "begin stage: 0\ndata length: 1\n4 , 5, 6\n",
         0,
         1,
         {{4, -1, -1}}},
        {"blank before a comma, then another triple",
         header(1) + "begin stage: 0\ndata length: 2\n4 , 5, 6\n7, 8, 9\n",
         -1,
         1,
         {{4, -1, -1}}},
        {"second stage out of order",
         header(2) + block(0, 1, 1) + block(0, 1, 1),
         -3,
         2,
         {{0, 0, 0}}},
        {"not a stage file", "hello\n", -3, 0, {}},
        {"empty", "", -3, 0, {}},
        {"huge numbers saturate",
         header(1) + "begin stage: 0\ndata length: 1\n99999999999, -99999999999, 7\n",
         0,
         1,
         {{2147483647, -2147483647 - 1, 7}}},
    };
    // The process id keeps test processes running at the same time from writing each other's file.
    const std::string path = testing::TempDir() + "stage_" + std::to_string(getpid()) + ".txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(path, std::ios::binary) << c.text;
        // A new object for each case, so that no triple from an earlier case can stand where -1 is
        // expected.
        StageData data;
        EXPECT_EQ(LoadStageDataE(data, path.c_str()), c.result);
        EXPECT_EQ(data.stageCount, c.stageCount);
        for (size_t j = 0; j < c.firstTriples.size(); ++j) {
            const int* t = data.stageTable[0][j];
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ((std::array<int, 3>{t[0], t[1], t[2]}), c.firstTriples[j]) << "triple " << j;
        }
    }
    std::filesystem::remove(path);
}

TEST(StageDataFile, MissingFileAndTheShippedFile) {
    StageData data;
    EXPECT_EQ(LoadStageDataE(data, "/nonexistent/stage.txt"), -3);
    // The very last number of the table, still at its unfilled value after the failed load.
    EXPECT_EQ(data.stageTable[15][255][2], -1);
    EXPECT_EQ(LoadStageDataE(data, QB_TEST_SOURCE_DIR "/../assets/stage/stage.txt"), 0);
    EXPECT_EQ(data.stageCount, 1);
    // The first wave of the enemy schedule: first enemy at frame 121, gap 120, refill 87.
    EXPECT_EQ(data.stageTable[0][0][0], 121);
    EXPECT_EQ(data.stageTable[0][0][1], 120);
    EXPECT_EQ(data.stageTable[0][0][2], 87);
}

// Inputs found by the stage data fuzzer (tools/filefuzz, stagefuzz), kept in
// tests/stage/regress/: each loads or is refused with a documented result,
// and no stage beyond the count read is touched.
TEST(StageDataFile, FuzzFindingsLoadOrAreRefused) {
    for (const std::filesystem::path& file : regressFiles("stage")) {
        SCOPED_TRACE(file.filename().string());
        auto data = std::make_unique<StageData>();
        int result = LoadStageDataE(*data, file.string().c_str());
        EXPECT_TRUE(result == 0 || result == -1 || result == -3 || result == -4) << result;
        // Fatal, because the loop below starts at this count and a negative one would index before
        // the table.
        ASSERT_GE(data->stageCount, 0);
        ASSERT_LE(data->stageCount, StageData::kMaxStages);
        for (int s = data->stageCount; s < StageData::kMaxStages; ++s)
            EXPECT_EQ(data->stageTable[s][0][0], -1) << s;
    }
}
