// SPDX-License-Identifier: MIT
// The layout rules of GamePaths on real folders: where the data is read and
// where the high-score file and LASTPLAY.log go, for the build tree's game
// folder, an installed prefix, a moved one, and each way the user's folder
// can be named or fail; then how replay names are taken in each layout.
#include "app/GamePaths.h"
#include "core/GmSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
constexpr const char* kFromGames = "../share/games/quillowbrant";

enum class Tree { GameFolder, Installed, Moved, Both, NoData, AbsoluteData };

struct Case {
    const char* name;
    Tree tree;
    const char* xdg;  // relative to the scratch root unless it starts with '/' or is empty
    const char* home; // the same; nullptr: unset
    bool installed;
    const char* userDir; // expected, relative to the root; "" when nothing is kept
};

const Case kCases[] = {
    {"game folder", Tree::GameFolder, "xdg", "home", false, ""},
    {"game folder with installed data as well", Tree::Both, "xdg", "home", false, ""},
    {"no data anywhere keeps the game folder", Tree::NoData, "xdg", "home", false, ""},
    {"installed, XDG_DATA_HOME set", Tree::Installed, "xdg", "home", true, "xdg/quillowbrant"},
    {"installed, XDG_DATA_HOME unset", Tree::Installed, nullptr, "home", true,
     "home/.local/share/quillowbrant"},
    {"installed, XDG_DATA_HOME empty", Tree::Installed, "", "home", true,
     "home/.local/share/quillowbrant"},
    {"installed, XDG_DATA_HOME relative", Tree::Installed, "rel/xdg", "home", true,
     "home/.local/share/quillowbrant"},
    {"installed, XDG_DATA_HOME below a file", Tree::Installed, "file/xdg", "home", true, ""},
    {"installed, HOME and XDG_DATA_HOME unset", Tree::Installed, nullptr, nullptr, true, ""},
    {"installed, HOME unset, XDG_DATA_HOME set", Tree::Installed, "xdg", nullptr, true,
     "xdg/quillowbrant"},
    {"moved prefix", Tree::Moved, "xdg", "home", true, "xdg/quillowbrant"},
    {"absolute data folder", Tree::AbsoluteData, "xdg", "home", true, "xdg/quillowbrant"},
};

// ctest lists each case by its name, not by its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class GamePathsTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("qb_paths_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        std::ofstream(root_ / "file") << "a file where a folder is expected\n";
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string at(const char* relative) const {
        if (!relative) return "";
        if (!*relative || relative[0] == '/' || std::strncmp(relative, "rel/", 4) == 0)
            return relative;
        return (root_ / relative).string();
    }

    // Makes the case's tree; returns the environment the program would see.
    PathEnvironment build(const Case& c) {
        PathEnvironment env;
        fs::path exe = root_ / "usr/games";
        fs::path data = root_ / "usr/share/games/quillowbrant/data";
        env.installedData = kFromGames;
        switch (c.tree) {
        case Tree::GameFolder:
            exe = root_ / "build/game";
            fs::create_directories(exe / "data");
            break;
        case Tree::Both:
            fs::create_directories(exe / "data");
            fs::create_directories(data);
            break;
        case Tree::NoData:
            fs::create_directories(exe);
            break;
        case Tree::Installed:
            fs::create_directories(exe);
            fs::create_directories(data);
            break;
        case Tree::Moved:
            exe = root_ / "opt/elsewhere/games";
            fs::create_directories(exe);
            fs::create_directories(root_ / "opt/elsewhere/share/games/quillowbrant/data");
            break;
        case Tree::AbsoluteData:
            fs::create_directories(exe);
            fs::create_directories(root_ / "srv/qb/data");
            env.installedData = (root_ / "srv/qb").string();
            break;
        }
        env.exeDir = exe.string() + "/";
        env.startDir = (root_ / "cwd").string();
        xdg_ = at(c.xdg);
        home_ = at(c.home);
        env.xdgDataHome = c.xdg ? xdg_.c_str() : nullptr;
        env.home = c.home ? home_.c_str() : nullptr;
        return env;
    }

    fs::path root_;
    std::string xdg_, home_;
};

TEST_P(GamePathsTest, DecidesWhereFilesAreReadAndKept) {
    const Case& c = GetParam();
    const PathEnvironment env = build(c);
    const GamePaths paths = findGamePaths(env);
    EXPECT_EQ(paths.installed, c.installed);
    if (!c.installed) {
        EXPECT_EQ(paths.workDir, env.exeDir);
        EXPECT_EQ(paths.hiScoreFile, "quillowbrant.sco");
        EXPECT_EQ(paths.lastPlayFile, "LASTPLAY.log");
        EXPECT_FALSE(fs::exists(root_ / "xdg")) << "a game folder makes no user folder";
        return;
    }
    EXPECT_TRUE(fs::is_directory(paths.workDir + "data")) << paths.workDir;
    if (!*c.userDir) {
        EXPECT_EQ(paths.userDir, "");
        EXPECT_EQ(paths.hiScoreFile, "");
        EXPECT_EQ(paths.lastPlayFile, "");
        EXPECT_NE(paths.problem, "");
        return;
    }
    const fs::path user = root_ / c.userDir;
    EXPECT_EQ(paths.problem, "");
    EXPECT_EQ(paths.userDir, user.string() + "/");
    EXPECT_EQ(paths.hiScoreFile, (user / "quillowbrant.sco").string());
    EXPECT_EQ(paths.lastPlayFile, (user / "LASTPLAY.log").string());
    // Every folder made on the user's behalf is theirs alone.
    for (fs::path p = user; p != root_; p = p.parent_path()) {
        struct stat info;
        ASSERT_EQ(stat(p.c_str(), &info), 0) << p;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GamePathsTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

struct ReplayCase {
    const char* name;
    bool installed;
    const char* startDir;
    const char* given;
    const char* stored; // "" : the stage will report the log as unreadable
};

const std::string kLongDir = "/" + std::string(250, 'd');

const ReplayCase kReplayCases[] = {
    {"game folder, relative name kept", false, "/home/u/games", "LASTPLAY.log", "LASTPLAY.log"},
    {"game folder, name in a subfolder kept", false, "/home/u", "logs/a.log", "logs/a.log"},
    {"installed, relative name from the start folder", true, "/home/u/games", "best.log",
     "/home/u/games/best.log"},
    {"installed, relative path from the start folder", true, "/home/u", "logs/../a.log",
     "/home/u/logs/../a.log"},
    {"installed, absolute name kept", true, "/home/u", "/tmp/a.log", "/tmp/a.log"},
    {"installed, minus sign alone is a relative name", true, "/home/u", "-", "/home/u/-"},
    {"installed, no start folder", true, "", "best.log", ""},
    {"installed, too long with the start folder", true, kLongDir.c_str(), "best.log", ""},
};

TEST(GamePathsReplay, TakesReplayNamesFromTheLayout) {
    for (const ReplayCase& c : kReplayCases) {
        SCOPED_TRACE(c.name);
        GmSettings settings{};
        settings.setDefaults();
        std::strcpy(settings.replayFile, c.given);
        settings.replayMode = -1;
        GamePaths paths;
        paths.installed = c.installed;
        paths.hiScoreFile =
            c.installed ? "/home/u/.local/share/quillowbrant/quillowbrant.sco" : "quillowbrant.sco";
        paths.lastPlayFile = "LASTPLAY.log";
        applyGamePaths(paths, c.startDir, settings);
        EXPECT_STREQ(settings.replayFile, c.stored);
        // The caption shows the name as typed; empty means replayFile itself.
        const bool made = std::strcmp(c.given, c.stored) != 0;
        EXPECT_STREQ(settings.replayName, made ? c.given : "");
        EXPECT_EQ(settings.replayMode, -1) << "the stage decides what a missing log means";
        EXPECT_EQ(settings.hiScoreFile, paths.hiScoreFile);
    }
}

// Without a replay the name is left alone, and "nothing kept" reaches the
// settings as empty names, which the score file and the log's save refuse.
TEST(GamePathsReplay, NoReplayAndNothingKept) {
    GmSettings settings{};
    settings.setDefaults();
    GamePaths paths;
    paths.installed = true;
    applyGamePaths(paths, "/home/u", settings);
    EXPECT_STREQ(settings.replayFile, "");
    EXPECT_EQ(settings.replayMode, 0);
    EXPECT_STREQ(settings.hiScoreFile, "");
    EXPECT_STREQ(settings.lastPlayFile, "");
    settings.hiScore[0][0] = 700;
    settings.saveHiScores(settings.hiScoreFile);
    settings.loadHiScores(settings.hiScoreFile);
    EXPECT_EQ(settings.hiScore[0][0], 0);
}
} // namespace
