// SPDX-License-Identifier: MIT
#include "InputTestSupport.h"

#include "core/Random.h"
#include "input/GmInput.h"
#include "input/GmKeyLogger.h"
#include "support/RegressFiles.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace {

constexpr int kUp = 84, kDown = 85, kLeft = 82, kZ = 26, kC = 3;

// The first draw of stream 0 after seeding; seeds that differ in their high
// halves give different first draws.
int firstDraw(int seed) {
    randSeed(seed);
    return randNext(0);
}

class GmKeyLoggerTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        ::testing::internal::CaptureStdout();
        input_.reset(GmInput::createN());
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(input_);
    }

    void poll(JournalListener& journal) {
        input_->poll();
        ++journal.frame;
    }

    std::unique_ptr<GmInput> input_;
};

// A live game recorded through the input devices, saved, and replayed: the
// receiver sees the same events at the same frames, whatever the keyboard
// does during the replay.
TEST_F(GmKeyLoggerTest, ReplayDeliversTheRecordedEventsAtTheSameFrames) {
    struct Change {
        int frame;
        int key;
        char down;
    };
    const Change script[] = {
        {2, KEY_UP, 1},    {2, KEY_Z, 1},     // two buttons in one frame
        {5, KEY_UP, 0},    {5, KEY_4_PAD, 1}, // a release and a press in one frame
        {9, KEY_Z, 0},     {9, KEY_7, 1},     {10, KEY_7, 0},
        {10, KEY_DOWN, 1}, {23, KEY_DOWN, 0}, {23, KEY_4_PAD, 0},
    };
    const int frames = 30;

    randSeed(523);
    JournalListener live;
    input_->setListenerE(&live);
    ASSERT_EQ(input_->startKeyLogE(0, nullptr), 0);
    for (int f = 0; f < frames; ++f) {
        for (const Change& c : script)
            if (c.frame == f) key[c.key] = c.down;
        poll(live);
    }
    const std::vector<SeenEvent> expected = {
        {2, kUp, 1}, {2, kZ, 1},     {5, kUp, 2}, {5, kLeft, 1},  {9, kZ, 2},
        {9, kC, 1},  {10, kDown, 1}, {10, kC, 2}, {23, kDown, 2}, {23, kLeft, 2}};
    ASSERT_EQ(live.seen, expected);
    ASSERT_EQ(input_->saveKeyLogE(path("game.log").c_str()), 0);
    ASSERT_EQ(input_->endKeyLogE(), 0);
    input_->removeListener(&live);

    randSeed(777 << 16);
    JournalListener replayed;
    ASSERT_EQ(input_->startKeyLogE(1, path("game.log").c_str()), 0);
    const int drawn = randNext(0);
    EXPECT_EQ(drawn, firstDraw(1549)); // the log's seed is back in force
    input_->setListenerE(&replayed);
    EXPECT_EQ(input_->keyLogger->replayTarget, &replayed);
    for (int f = 0; f < frames; ++f) {
        key[KEY_X] = char(f & 1); // live input is ignored
        key[KEY_UP] = char(f & 1);
        poll(replayed);
    }
    EXPECT_EQ(replayed.seen, expected);

    // Leaving the receiver's place also takes it off the replay.
    input_->removeListener(&replayed);
    EXPECT_EQ(input_->keyLogger->replayTarget, nullptr);
}

TEST_F(GmKeyLoggerTest, SavedLogHasTheExactText) {
    settings_.score = 1200;
    settings_.level = 2;
    settings_.type = 1;
    randSeed(523);
    JournalListener player;
    ASSERT_EQ(input_->startKeyLogE(0, nullptr), 0);
    poll(player); // the frame in which the stage starts the game
    input_->setListenerE(&player);
    key[KEY_Z] = 1;
    poll(player);
    for (int i = 0; i < 11; ++i) poll(player);
    key[KEY_Z] = 0;
    poll(player);

    const std::string file = path("LASTPLAY.log");
    writeFile(file, std::string(5000, 'x')); // an older, longer log is replaced whole
    ASSERT_EQ(input_->saveKeyLogE(file.c_str()), 0);
    EXPECT_EQ(readFile(file), "quillowbrant. KeyLog Ver.    60513\n"
                              "length: 2\n"
                              "score: 1200\n"
                              "seed: 1549\n"
                              "level: 2\n"
                              "type: 1\n"
                              "version:    60513\n"
                              "1, 26, 1\n"
                              "12, 26, 2\n");
    // Written through a temporary file that the rename consumed.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// Logs as they may come from anywhere, with the result of loading them and
// what they leave behind: the random seed, the settings' level and type, and
// the events held.
TEST_F(GmKeyLoggerTest, DamagedLogsGiveTheirResultsAndEffects) {
    constexpr int kSentinelSeed = 7 << 16, kLogSeed = 5 << 16;
    // A null version7 leaves out the last header line.
    auto log = [](const char* version1, const char* length, const char* version7,
                  const char* events) {
        return std::string("quillowbrant. KeyLog Ver. ") + version1 + "\nlength: " + length +
               "\nscore: 300\nseed: 327680\nlevel: 3\ntype: 1\n" +
               (version7 ? std::string("version: ") + version7 + "\n" : "") + events;
    };
    const char* two = "1, 26, 1\n12, 26, 2\n";
    const char* five = "1, 26, 1\n12, 26, 2\n3, 84, 1\n0, 3, 1\n4, 84, 2\n";
    const std::vector<KeyLogEvent> twoEvents = {{1, 26, 1}, {12, 26, 2}};
    struct Case {
        const char* name;
        std::optional<std::string> text; // none: no such file
        int result;
        bool headerApplied; // seed, level and type taken from the log
        int eventLimit;
        std::vector<KeyLogEvent> events; // checked when the load succeeds
    };
    const Case cases[] = {
        {"well formed", log("   60513", "2", "   60513", two), 0, true, 2, twoEvents},
        {"missing file", std::nullopt, 0, false, 0, {}},
        {"empty file", "", -3, false, 0, {}},
        {"not a log", "hello\n", -3, false, 0, {}},
        {"wrong version in line 1 only", log("60512", "2", "60513", two), 0, true, 2, twoEvents},
        {"wrong version in line 7", log("60513", "2", "60512", two), -3, false, 0, {}},
        {"line 7 missing", log("60513", "2", nullptr, two), 0, true, 2, twoEvents},
        // scanf's blank skips line breaks: the number of the next line is read.
        {"line 7 without a number", log("60513", "2", "", two), -3, false, 0, {}},
        // What a game without button events saves: it replays no events.
        {"length 0", log("60513", "0", "60513", two), 0, true, 0, {}},
        {"length missing", log("60513", "", "60513", two), -3, false, 0, {}},
        {"negative length", log("60513", "-4", "60513", two), 0, true, 0, {}},
        {"length above the lines present", log("60513", "5", "60513", two), -2, true, 5, {}},
        {"length below the lines present", log("60513", "2", "60513", five), 0, true, 2, twoEvents},
        {"fewer values on a line",
         log("60513", "2", "60513", "1, 26\n12, 26, 2\n"),
         0,
         true,
         2,
         {{1, 26, 0}, {12, 26, 2}}},
        // scanf reads the lone sign and fails there; the next line is whole.
        {"a sign without digits ends a line",
         log("60513", "2", "60513", "5, 26, -\n1, 26, 1\n"),
         0,
         true,
         2,
         {{5, 26, 0}, {1, 26, 1}}},
        {"no number on an event line",
         log("60513", "2", "60513", "1, 26, 1\nx, 26, 2\n"),
         -2,
         true,
         2,
         {}},
        {"trailing junk", log("60513", "2", "60513", "1, 26, 1\n12, 26, 2\njunk\n\x01\xff"), 0,
         true, 2, twoEvents},
        {"huge length", log("60513", "99999999999", "60513", two), -2, true, 0, {}},
        {"length beyond the file", log("60513", "100000", "60513", two), -2, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("case.log");
        std::filesystem::remove(file);
        if (c.text) writeFile(file, *c.text);
        randSeed(kSentinelSeed);
        settings_.level = 1;
        settings_.type = 0;

        GmKeyLogger logger;
        EXPECT_EQ(logger.loadE(file.c_str()), c.result);
        const int drawn = randNext(0);
        EXPECT_EQ(drawn, firstDraw(c.headerApplied ? kLogSeed : kSentinelSeed));
        EXPECT_EQ(settings_.level, c.headerApplied ? 3 : 1);
        EXPECT_EQ(settings_.type, c.headerApplied ? 1 : 0);
        EXPECT_EQ(logger.eventLimit, c.eventLimit);
        if (c.eventLimit == 0) {
            EXPECT_EQ(logger.events, nullptr);
        }
        EXPECT_EQ(logger.mode, GmKeyLogger::LOG_REPLAY);
        if (c.result == 0) {
            EXPECT_EQ(logger.eventIndex, 0);
            ASSERT_EQ(size_t(logger.eventLimit), c.events.size());
            for (size_t i = 0; i < c.events.size(); ++i) {
                EXPECT_EQ(logger.events[i].frames, c.events[i].frames) << i;
                EXPECT_EQ(logger.events[i].code, c.events[i].code) << i;
                EXPECT_EQ(logger.events[i].kind, c.events[i].kind) << i;
            }
        }
        // The factory gives a logger exactly when the load succeeds.
        std::unique_ptr<GmKeyLogger> made(GmKeyLogger::createN(file.c_str()));
        EXPECT_EQ(made != nullptr, c.result == 0);
    }
}

// Replay timing: an event is due once as many frames have passed as it
// says; later events of gap 0 (or less) follow in the same frame; any kind
// other than a press is a release; nothing reaches a missing target.
TEST_F(GmKeyLoggerTest, StepDeliversDueEventsInOrder) {
    writeFile(path("t.log"), "quillowbrant. KeyLog Ver. 60513\nlength: 5\nscore: 0\nseed: 0\n"
                             "level: 0\ntype: 0\nversion: 60513\n"
                             "3, 26, 1\n0, 84, 1\n-3, 84, 2\n2, 85, 7\n1, 3, 1\n");
    GmKeyLogger logger;
    ASSERT_EQ(logger.loadE(path("t.log").c_str()), 0);
    JournalListener target;
    logger.step(); // no target yet: frames are only counted
    logger.replayTarget = &target;
    for (target.frame = 1; target.frame < 12; ++target.frame) {
        if (target.frame == 6) logger.replayTarget = nullptr;
        if (target.frame == 8) logger.replayTarget = &target;
        logger.step();
    }
    EXPECT_EQ(target.seen, (std::vector<SeenEvent>{
                               {3, kZ, 1}, {3, kUp, 1}, {3, kUp, 2}, {5, kDown, 2}, {8, kC, 1}}));
    EXPECT_EQ(logger.eventIndex, 5);
}

// The recording stops at its size limit and a full-size recording still
// loads back whole.
TEST_F(GmKeyLoggerTest, RecordingStopsStoringAtItsLimitAndStillLoads) {
    std::unique_ptr<GmKeyLogger> logger(GmKeyLogger::createN(nullptr));
    ASSERT_TRUE(logger);
    for (int i = 0; i < GmKeyLogger::kMaxEvents + 3; ++i) {
        if (i % 2)
            logger->keyUp(kZ);
        else
            logger->keyDown(kZ);
        logger->step();
    }
    EXPECT_EQ(logger->eventIndex, GmKeyLogger::kMaxEvents);
    EXPECT_TRUE(logger->recordingFull);
    ASSERT_EQ(logger->saveE(path("full.log").c_str()), 0);

    GmKeyLogger loaded;
    ASSERT_EQ(loaded.loadE(path("full.log").c_str()), 0);
    EXPECT_EQ(loaded.eventLimit, GmKeyLogger::kMaxEvents);
    EXPECT_EQ(loaded.events[GmKeyLogger::kMaxEvents - 1].kind, GmKeyLogger::KEY_EVENT_UP);
}

// Records until the recording cannot grow any more with only a few MiB of
// address space left; the exit status tells how it went.
[[noreturn]] void recordUntilMemoryRunsOut() {
    GmKeyLogger* logger = GmKeyLogger::createN(nullptr);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (4u << 20);
    const rlimit limit = {cap, cap};
    if (!logger || pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    for (int i = 0; i < GmKeyLogger::kMaxEvents && !logger->recordingFull; ++i) {
        logger->keyDown(kZ);
        logger->step();
    }
    const int stored = logger->eventIndex;
    logger->keyUp(kZ);
    logger->step();
    const bool stoppedEarly = logger->recordingFull && stored < GmKeyLogger::kMaxEvents;
    const bool unchanged = logger->eventIndex == stored;
    delete logger;
    std::_Exit(stoppedEarly && unchanged ? 0 : 1);
}

using GmKeyLoggerDeathTest = GmKeyLoggerTest;

// With the address space capped, the recording's growth fails long before its
// own limit: recording stops, and the logger keeps working.
TEST_F(GmKeyLoggerDeathTest, RecordingThatRunsOutOfMemoryStopsAndGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    // ASan's allocator and shadow memory do not live within an address-space
    // cap: it aborts on the first failed mapping instead of returning null.
    GTEST_SKIP() << "not meaningful under AddressSanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(recordUntilMemoryRunsOut(), ::testing::ExitedWithCode(0), "");
}

} // namespace

// Paths that name no regular file: nothing is read (a FIFO without a writer
// must not block, /dev/zero must not be read without end), the logger
// replays no events, and the header of no log takes effect.
TEST_F(GmKeyLoggerTest, NonRegularPathsReplayNothingAndDoNotBlock) {
    const std::string fifo = path("fifo.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(path("folder.log"));
    const std::string paths[] = {fifo, path("folder.log"), "/dev/zero", "", path("missing.log")};
    // A blocked open would hang the test; end it with a clear signal instead.
    alarm(20);
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        settings_.level = 1;
        settings_.type = 0;
        GmKeyLogger logger;
        EXPECT_EQ(logger.loadE(p.c_str()), 0);
        EXPECT_EQ(logger.mode, GmKeyLogger::LOG_REPLAY);
        EXPECT_EQ(logger.eventLimit, 0);
        EXPECT_EQ(logger.events, nullptr);
        EXPECT_EQ(settings_.level, 1);
        EXPECT_EQ(settings_.type, 0);
    }
    alarm(0);
}

// Inputs found by the replay log fuzzer (tools/filefuzz, keylogfuzz), kept in
// tests/input/regress/: each loads without fault, and a log that loads is
// saved and read back with the same events.
TEST_F(GmKeyLoggerTest, FuzzFindingsLoadAndRoundTrip) {
    for (const std::filesystem::path& file : regressFiles("input")) {
        SCOPED_TRACE(file.filename().string());
        GmKeyLogger first;
        if (first.loadE(file.c_str()) != 0) continue;
        first.eventIndex = first.eventLimit;
        ASSERT_EQ(first.saveE(path("again.log").c_str()), 0);
        GmKeyLogger second;
        ASSERT_EQ(second.loadE(path("again.log").c_str()), 0);
        ASSERT_EQ(second.eventLimit, first.eventLimit);
        for (int i = 0; i < first.eventLimit; ++i) {
            EXPECT_EQ(second.events[i].frames, first.events[i].frames) << i;
            EXPECT_EQ(second.events[i].code, first.events[i].code) << i;
            EXPECT_EQ(second.events[i].kind, first.events[i].kind) << i;
        }
    }
}
