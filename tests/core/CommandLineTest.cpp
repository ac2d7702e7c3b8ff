// SPDX-License-Identifier: MIT
#include "core/CommandLine.h"
#include "core/GmSettings.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Rows are filled by position, so the order of these fields is part of the table's format. The
// defaults are the settings as they stand when no argument changes them, and a row stops after the
// last value it alters: {"-R3"} gives -1, 0, 3 and leaves keyBind and the rest to the defaults.
struct Case {
    const char* name;
    std::vector<std::string> args; // after the program's path
    std::string output;            // everything after the program's own echo line
    int windowed = -1;
    int freeCamera = 0;
    int filterRatio = 0;
    std::string keyBind = "1234567890TYUIOP";
    std::string replayFile = "";
    // Becomes -1 once a replay name has been taken. A refused name leaves it as it was: 0 if none
    // came before, -1 if an earlier name such as a.log still stands.
    int replayMode = 0;
    int windowScale = GmSettings::kNoWindowScale;
};

// This string and the ones below must stay defined above kCases. Objects at namespace scope are
// initialized in the order of their definitions within a file, and kCases copies these while it is
// being built.
const std::string kLong(300, 'a');
// Arguments of 100,000 characters: a name, a K option and an R option.
const std::string kHuge(100000, 'b');
const std::string kHugeK = "-K" + std::string(100000, 'Q');
const std::string kHugeR = "-R" + std::string(100000, '9');
// Bytes that are not ASCII (not valid UTF-8 either) are a name like any other.
const std::string kBytes = "\xff\xfe\x80r\xc3\xa9play.log";

// Each expected output repeats the argument followed by a colon, a space and a newline, then what
// the option reports, if anything. K writes over the front of the bindings and keeps the tail: ABC
// over 1234567890TYUIOP leaves ABC4567890TYUIOP.
const Case kCases[] = {
    {"no arguments", {}, ""},
    {"K copies over the start",
     {"-KABC"},
     "-KABC: \nkeyBind: ABC4567890TYUIOP \n",
     -1,
     0,
     0,
     "ABC4567890TYUIOP"},
    {"K copies at most sixteen",
     {"-kQWERTYUIOPASDFGHJKL"},
     "-kQWERTYUIOPASDFGHJKL: \nkeyBind: QWERTYUIOPASDFGH \n",
     -1,
     0,
     0,
     "QWERTYUIOPASDFGH"},
    {"R upper", {"-R3"}, "-R3: \nFilter Ratio: 3\n", -1, 0, 3},
    {"R lower", {"-r3"}, "-r3: \nFilter Ratio: 3\n", -1, 0, 3},
    {"R without digits reads 0", {"-Rx"}, "-Rx: \nFilter Ratio: 0\n", -1, 0, 0},
    {"R alone is ignored", {"-R", "-r"}, "-R: \n-r: \n"},
    {"NB is not supported", {"-NB", "-nb"}, "-NB: \nnot supported \n-nb: \nnot supported \n"},
    {"N alone and unknown letters", {"-N", "-X"}, "-N: \n-X: \n"},
    {"F and longer F words", {"-f"}, "-f: \nFullScreen \n", 0},
    {"F prefix", {"-Fullscreen"}, "-Fullscreen: \nFullScreen \n", 0},
    {"free camera", {"-c"}, "-c: \nFreeCamera \n", -1, -1},
    {"a lone minus names a replay file",
     {"-"},
     "-: \nreplay file -\n",
     -1,
     0,
     0,
     "1234567890TYUIOP",
     "-",
     -1},
    {"the later file name wins",
     {"a.log", "b.log"},
     "a.log: \nreplay file a.log\nb.log: \nreplay file b.log\n",
     -1,
     0,
     0,
     "1234567890TYUIOP",
     "b.log",
     -1},
    {"a name too long for the record is refused",
     {kLong},
     kLong + ": \nreplay file name too long, ignored\n"},
    {"a long name leaves the earlier one",
     {"a.log", kLong},
     "a.log: \nreplay file a.log\n" + kLong + ": \nreplay file name too long, ignored\n",
     -1,
     0,
     0,
     "1234567890TYUIOP",
     "a.log",
     -1},
    {"a name of 100,000 characters is refused",
     {kHuge},
     kHuge + ": \nreplay file name too long, ignored\n"},
    {"K of 100,000 characters copies sixteen",
     {kHugeK},
     kHugeK + ": \nkeyBind: QQQQQQQQQQQQQQQQ \n",
     -1,
     0,
     0,
     "QQQQQQQQQQQQQQQQ"},
    {"R beyond an int saturates",
     {kHugeR, "-R-99999999999"},
     kHugeR + ": \nFilter Ratio: 2147483647\n-R-99999999999: \nFilter Ratio: -2147483648\n",
     -1,
     0,
     -2147483647 - 1},
    {"R reads like atoi", {"-R 7x"}, "-R 7x: \nFilter Ratio: 7\n", -1, 0, 7},
    {"bytes beyond ASCII are kept as they are",
     {kBytes},
     kBytes + ": \nreplay file " + kBytes + "\n",
     -1,
     0,
     0,
     "1234567890TYUIOP",
     kBytes,
     -1},
    {"an empty argument names no file",
     {"a.log", ""},
     "a.log: \nreplay file a.log\n: \nreplay file name empty, ignored\n",
     -1,
     0,
     0,
     "1234567890TYUIOP",
     "a.log",
     -1},
    {"empty option values", {"-K", "-N"}, "-K: \nkeyBind: 1234567890TYUIOP \n-N: \n"},
};

// The W option: its value with atoi's reading, kept within 1..8 but for 0 (fit).
const struct WindowScaleCase {
    const char* arg;
    // The scale after limiting, both stored and printed. A negative value is raised to 1, not to
    // 0, because 0 has its own meaning; text without digits reads as 0 and so does select it.
    int taken;
} kWindowScales[] = {
    {"-W0", 0}, {"-W1", 1}, {"-w8", 8},  {"-W9", 8},  {"-W-1", 1},
    {"-Wx", 0}, {"-W", 0},  {"-W3x", 3}, {"-W 2", 2}, {"-W99999999999", 8},
};
} // namespace

TEST(CommandLine, ArgumentTable) {
    for (const Case& c : kCases) {
        // Every row starts from fresh settings; otherwise a replay name or key binding from one
        // row would show up in the next, whose defaults expect it untouched.
        GmSettings* s = resetSettings();
        std::vector<std::string> storage = {"/games/quillowbrant"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers lead into storage's own strings, so they are taken only after the last
        // insert: growing the vector later could move the strings and leave argv dangling. No null
        // pointer closes argv, so the count passed along is the sole bound.
        for (std::string& a : storage) argv.push_back(a.data());

        testing::internal::CaptureStdout();
        applyCommandLine(*s, static_cast<int>(argv.size()), argv.data());
        // Ends the capture as well as reading it. GoogleTest allows one stdout capture at a time,
        // so this has to happen before the next row begins its own.
        std::string out = testing::internal::GetCapturedStdout();

        SCOPED_TRACE(c.name);
        EXPECT_EQ(out, "/games/quillowbrant: \n" + c.output);
        EXPECT_EQ(s->windowed, c.windowed);
        EXPECT_EQ(s->freeCamera, c.freeCamera);
        EXPECT_EQ(s->filterRatio, c.filterRatio);
        EXPECT_EQ(std::string(s->keyBind), c.keyBind);
        // Sixteen bindings fill indices 0 to 15, and the terminator has to survive at 16 even when
        // K is given 100,000 characters.
        EXPECT_EQ(s->keyBind[16], '\0');
        EXPECT_EQ(std::string(s->replayFile), c.replayFile);
        EXPECT_EQ(s->replayMode, c.replayMode);
        EXPECT_EQ(s->width, 320);
        EXPECT_EQ(s->height, 240);
        // No row of this table passes a W option, so this checks that the others leave the "no
        // scale given" value in place.
        EXPECT_EQ(s->windowScale, c.windowScale);
    }
}

TEST(CommandLine, WindowScaleOption) {
    for (const WindowScaleCase& c : kWindowScales) {
        GmSettings* s = resetSettings();
        std::string arg = c.arg;
        char prog[] = "q";
        char* argv[] = {prog, arg.data()};
        testing::internal::CaptureStdout();
        applyCommandLine(*s, 2, argv);
        std::string out = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(c.arg);
        // The echo shows the argument as typed and the report shows the limited value: -W9 prints
        // "-W9: " and then "Window Scale: 8".
        EXPECT_EQ(out, "q: \n" + arg + ": \nWindow Scale: " + std::to_string(c.taken) + "\n");
        EXPECT_EQ(s->windowScale, c.taken);
        // Nothing else moves, and a W word is never a replay name.
        EXPECT_EQ(s->windowed, -1);
        EXPECT_EQ(s->replayMode, 0);
    }
}

TEST(CommandLine, ProgramPathIsNeverAReplayFile) {
    GmSettings* s = resetSettings();
    char prog[] = "quillowbrant";
    char* argv[] = {prog};
    testing::internal::CaptureStdout();
    // With a count of 1 the path is echoed but not taken as a name, though a bare word in a later
    // position would set replayMode to -1.
    applyCommandLine(*s, 1, argv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "quillowbrant: \n");
    EXPECT_EQ(s->replayMode, 0);
}

// Only the whole words --help and --version after the program's path ask
// for the usage or the version (the first one counts); near misses remain
// arguments of the game.
TEST(CommandLine, InfoRequests) {
    const struct {
        // Unlike in the argument table, the path is part of the row, so that {"--help"} can show
        // that the word is ignored in the program's own place.
        std::vector<std::string> args; // the program's path first
        InfoRequest asked;
    } cases[] = {
        {{"q"}, InfoRequest::None},
        {{"q", "--help"}, InfoRequest::Help},
        {{"q", "--version"}, InfoRequest::Version},
        {{"q", "x.log", "-W0", "--help"}, InfoRequest::Help},
        {{"q", "--version", "--help"}, InfoRequest::Version},
        {{"q", "--help", "--version"}, InfoRequest::Help},
        {{"--help"}, InfoRequest::None},
        {{"q", "--HELP", "-help", "--helpx", "--vers", "-h", "-V", "--"}, InfoRequest::None},
    };
    for (const auto& c : cases) {
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv;
        for (std::string& a : storage) argv.push_back(a.data());
        // Labels a failure with the first real argument, or with the path when the row has nothing
        // else.
        SCOPED_TRACE(storage.size() > 1 ? storage[1] : storage[0]);
        EXPECT_EQ(findInfoRequest(static_cast<int>(argv.size()), argv.data()), c.asked);
    }
}

TEST(Settings, DefaultSoundPaths) {
    GmSettings* s = resetSettings();
    // Apart from the three .xm entries, the character after "s" is '0' plus the index in ASCII,
    // which is why index 11 is ';' and index 15 is '?'.
    const char* expected[16] = {"data/s0.wav", "data/s1.wav", "data/s2.wav",     "data/s3.wav",
                                "data/s4.wav", "data/op.xm",  "data/stage.xm",   "data/s7.wav",
                                "data/s8.wav", "data/s9.wav", "data/silence.xm", "data/s;.wav",
                                "data/s<.wav", "data/s=.wav", "data/s>.wav",     "data/s?.wav"};
    EXPECT_EQ(s->sampleCount, 16);
    for (int i = 0; i < 16; ++i) {
        // A copy that can be changed: "data" takes indices 0 to 3, so the separator is at index 4.
        // Being a std::string, it also makes the check below compare text, not addresses.
        std::string path = expected[i];
#if defined(_WIN32)
        // Windows' data paths carry its own separator.
        path[4] = '\\';
#endif
        EXPECT_EQ(s->samplePath[i], path) << i;
    }
}
