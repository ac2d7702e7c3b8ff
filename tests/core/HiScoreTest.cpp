// SPDX-License-Identifier: MIT
#include "core/GmSettings.h"
#include "support/AllegroEnv.h"
#include "support/RegressFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Gives each test a scratch folder of its own, named after the process and the test, so that tests
// running side by side do not meet in one score file. The tests put a file there with write or
// saveHiScores, load it into the settings and compare either the table or the bytes on disk.
class HiScoreFile : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qb_score_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "quillowbrant.sco").string();
        // The pointer stays in use after a later resetSettings, as in RoundTripKeepsFileOrder, so
        // that function must keep handing out the same object.
        settings = resetSettings();
    }
    void TearDown() override {
        // FailedSaveKeepsTheOldTable takes away the write permission; without it the folder's
        // contents could not be deleted here.
        chmod(dir.c_str(), 0755);
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // load follows.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    std::string path;
    GmSettings* settings = nullptr;
};

// The file's exact form: one decimal number a line, with a newline after the last as well, so {1,
// 2} gives "1\n2\n".
std::string table(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s += std::to_string(x) + "\n";
    return s;
}
} // namespace

TEST_F(HiScoreFile, RoundTripKeepsFileOrder) {
    int value = 1;
    for (auto& row : settings->hiScore)
        for (int& v : row) v = value++ * 100;
    settings->saveHiScores(path.c_str());
    EXPECT_EQ(read(), table({100, 200, 300, 400, 500, 600, 700, 800}));

    // Clears the table in memory; otherwise the checks below would pass even if the load did
    // nothing.
    resetSettings();
    settings->loadHiScores(path.c_str());
    EXPECT_EQ(settings->hiScore[0][0], 100);
    EXPECT_EQ(settings->hiScore[0][3], 400);
    EXPECT_EQ(settings->hiScore[1][0], 500);
    EXPECT_EQ(settings->hiScore[1][3], 800);
}

TEST_F(HiScoreFile, DamagedFiles) {
    struct Case {
        const char* name;
        const char* text; // nullptr: no file at all
        // In file order: entry i belongs to hiScore[i / 4][i % 4], so entry 5 is [1][1].
        int expected[8];
    };
    // Reading stops at the first word that is not a number, so the 7 after "abc" is not taken and
    // the rest is zero. A number too large does not stop it: it becomes INT_MAX or INT_MIN, and
    // the 3 behind it is still read.
    const Case cases[] = {
        {"missing", nullptr, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty", "", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"three numbers", "5\n6\n7\n", {5, 6, 7, 0, 0, 0, 0, 0}},
        {"text in the middle", "5\nabc\n7\n", {5, 0, 0, 0, 0, 0, 0, 0}},
        {"huge numbers saturate",
         "99999999999999999999\n-99999999999999999999\n3\n",
         {INT_MAX, INT_MIN, 3, 0, 0, 0, 0, 0}},
        {"CRLF", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"no final newline", "1\n2\n3\n4\n5\n6\n7\n8", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"extra lines ignored", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"negative and signed", "-5\n+6\n", {-5, 6, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        if (c.text) write(c.text);
        // 42 is in no expected table, so an entry the load fails to overwrite shows up, also where
        // a zero is due.
        for (auto& row : settings->hiScore)
            for (int& v : row) v = 42;
        settings->loadHiScores(path.c_str());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(settings->hiScore[i / 4][i % 4], c.expected[i]) << i;
    }
}

// A score file that is a FIFO, a folder or a device is not read (a FIFO
// without a writer would block the start-up): the table is zero.
TEST_F(HiScoreFile, NonRegularFilesGiveAZeroTable) {
    const std::string fifo = (dir / "fifo.sco").string();
    // Must succeed, because a missing file gives a zero table too and would pass without testing
    // the FIFO.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.sco");
    alarm(20); // a blocked open ends the test with a clear signal
    for (const std::string& p : {fifo, (dir / "folder.sco").string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(p);
        settings->hiScore[1][3] = 42;
        settings->loadHiScores(p.c_str());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(settings->hiScore[i / 4][i % 4], 0) << i;
    }
    // Cancels the alarm, which would otherwise end the process during a later test.
    alarm(0);
}

// Inputs found by the score file fuzzer (tools/filefuzz, hiscorefuzz), kept
// in tests/core/regress/: each reads without fault, and the table read
// survives its own save.
TEST_F(HiScoreFile, FuzzFindingsReadAndRoundTrip) {
    for (const fs::path& file : regressFiles("core")) {
        SCOPED_TRACE(file.filename().string());
        settings->loadHiScores(file.c_str());
        int first[2][4];
        std::memcpy(first, settings->hiScore, sizeof first);
        // The save goes to the scratch file, not back to the input, so the kept inputs stay
        // unchanged.
        settings->saveHiScores(path.c_str());
        settings->loadHiScores(path.c_str());
        EXPECT_EQ(std::memcmp(first, settings->hiScore, sizeof first), 0);
    }
}

TEST_F(HiScoreFile, ShortFileIsWrittenBackWhole) {
    write("1200\n");
    settings->loadHiScores(path.c_str());
    settings->saveHiScores(path.c_str());
    EXPECT_EQ(read(), "1200\n0\n0\n0\n0\n0\n0\n0\n");
}

TEST_F(HiScoreFile, FailedSaveKeepsTheOldTable) {
    write(table({1, 2, 3, 4, 5, 6, 7, 8}));
    // Differs from the 1 in the file, so a save that got through would be seen.
    settings->hiScore[0][0] = 999;
    // Root may write to the folder whatever its mode says, so the save would not fail and the step
    // is left out.
    if (::geteuid() != 0) {
        // A folder we may not write to: the new table cannot be made, the old one stays.
        chmod(dir.c_str(), 0555);
        settings->saveHiScores(path.c_str());
        chmod(dir.c_str(), 0755);
        EXPECT_EQ(read(), table({1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // A target that cannot be replaced (a folder of that name) is skipped silently.
    std::string blocked = (dir / "blocked").string();
    // The inner folder keeps the target from being empty, so a plain delete could not clear the
    // way for a file.
    fs::create_directories(fs::path(blocked) / "inner");
    settings->saveHiScores(blocked.c_str());
    EXPECT_TRUE(fs::is_directory(blocked));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("blocked."), std::string::npos)
            << "temporary file left behind: " << entry.path();
}

TEST(HiScore, CurrentTypeAndLevel) {
    GmSettings* s = resetSettings();
    s->type = 1;
    s->level = 2;
    s->storeHiScore(700);
    EXPECT_EQ(s->hiScore[1][2], 700);
    EXPECT_EQ(s->getHiScore(), 700);

    // Each pair lies just outside the two types and four levels. Unchecked, {0, 4} would land on
    // the fifth number, which is hiScore[1][0].
    for (auto [type, level] : {std::pair{0, 4}, {2, 0}, {-1, 0}, {0, -1}}) {
        s->type = type;
        s->level = level;
        EXPECT_EQ(s->getHiScore(), 0);
        s->storeHiScore(5);
    }
    int sum = 0;
    for (auto& row : s->hiScore)
        for (int v : row) sum += v;
    // Only the 700 stored first may remain; a stray 5 in a zero entry would make the sum 705.
    EXPECT_EQ(sum, 700);
}
