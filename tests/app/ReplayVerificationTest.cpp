// SPDX-License-Identifier: MIT
// The verifier on the committed game (2434 frames, 800 points) and on
// copies of it that must be rejected: each verdict with its figures and its
// reason as the hall shows it, and no scratch folder left behind.
#include "app/ReplayVerification.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
const fs::path kCommittedLog = fs::path(QB_TEST_SOURCE_DIR) / "tools/replay/seed42.log";
const fs::path kDataDir = fs::path(QB_GAME_DIR) / "data";

// text with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the text just put in, so a `to` that contains `from` is not
    // replaced again. An empty `from` would match at each step and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string readAll(const fs::path& path) {
    // Binary mode keeps the log's bytes as they are. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private $TMPDIR, so the test sees whatever the verifier leaves there.
struct ReplayVerification : testing::Test {
    fs::path tmp;
    std::string oldTmp;
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
        // The path is worked out before TMPDIR is changed, because temp_directory_path reads that
        // variable. The process id keeps test processes that run side by side out of each other's
        // folders.
        tmp = fs::temp_directory_path() / ("qb_verify_test_" + std::to_string(getpid()));
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        // The value is copied into a string because the setenv below may invalidate the pointer
        // getenv returned.
        if (const char* t = std::getenv("TMPDIR")) oldTmp = t;
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        // An empty oldTmp stands for a variable that was not set. One that was set but empty is
        // also unset here.
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
        fs::remove_all(tmp);
    }
    // Names passed here must end in .log, the one extension expectNothingLeft accepts. The
    // temporary stream closes at the end of its statement, so the file is complete when the path
    // is returned.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = tmp / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void expectNothingLeft() {
        for (const auto& entry : fs::directory_iterator(tmp))
            EXPECT_EQ(entry.path().extension(), ".log") << "left behind: " << entry.path();
    }
};
} // namespace

TEST_F(ReplayVerification, TheCommittedGameIsVerifiedWithItsScoreAndFrames) {
    const ReplayVerdict verdict = verifyReplayLog(kCommittedLog, kDataDir);
    EXPECT_TRUE(verdict.verified) << verdict.reason;
    EXPECT_EQ(verdict.reason, "");
    EXPECT_EQ(verdict.score, 800);
    EXPECT_EQ(verdict.logScore, 800);
    EXPECT_EQ(verdict.frames, 2434);
    // An empty string means that the check has no objection to the log.
    EXPECT_EQ(checkReplayLog(kCommittedLog.string()), "");
    expectNothingLeft();
}

TEST_F(ReplayVerification, RejectionsSayWhy) {
    const std::string log = readAll(kCommittedLog);
    struct Case {
        const char* name;
        std::string text;
        long long frameCap;
        const char* reason;
        // 0 marks a log the loader refuses, so no frame is played; the loop below also derives the
        // expected result of checkReplayLog from it.
        long long frames;
    };
    // The two caps around the game's length pin the limit as inclusive: 2,434 frames pass under a
    // cap of 2434, while a cap of 2433 stops the run after 2,433 frames.
    const Case cases[] = {
        {"edited score line", replaced(log, "score: 800", "score: 900"), 432000,
         "the log says 900, its game scores 800", 2434},
        {"a game longer than the cap", log, 2433, "the game did not end within 2,433 frames", 2433},
        {"ended one frame within the cap", log, 2434, "", 2434},
        {"events running out", log.substr(0, 200), 432000,
         "damaged log: the loader returned -2 (the event lines run out early or the length "
         "cannot be held)",
         0},
        {"wrong version", replaced(log, "60513", "60512"), 432000,
         "damaged log: the loader returned -3 (wrong version or a length line without its number)",
         0},
        {"empty file", "", 432000,
         "damaged log: the loader returned -3 (wrong version or a length line without its number)",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSettings();
        const fs::path path = write("case.log", c.text);
        const ReplayVerdict verdict = verifyReplayLog(path, kDataDir, c.frameCap);
        EXPECT_EQ(verdict.reason, c.reason);
        EXPECT_EQ(verdict.verified, std::string(c.reason).empty());
        EXPECT_EQ(verdict.frames, c.frames);
        // The quick check objects just to logs that cannot be loaded. The edited score and the
        // overlong game pass it, since those show up only when the game is played.
        EXPECT_EQ(checkReplayLog(path.string()).empty(), c.frames != 0);
    }
    EXPECT_EQ(checkReplayLog((tmp / "missing.log").string()), "no such log file");
    // A folder given as the log, here the scratch folder itself, gets the same reason as a missing
    // file.
    EXPECT_EQ(verifyReplayLog(tmp, kDataDir).reason, "no such log file");
    expectNothingLeft();
}

TEST_F(ReplayVerification, AMissingDataFolderIsAReasonNotACrash) {
    const ReplayVerdict verdict = verifyReplayLog(kCommittedLog, tmp / "nowhere");
    EXPECT_FALSE(verdict.verified);
    // Only the folder's name is looked for, so the rest of the wording may change freely.
    EXPECT_NE(verdict.reason.find("nowhere"), std::string::npos) << verdict.reason;
    expectNothingLeft();
}
