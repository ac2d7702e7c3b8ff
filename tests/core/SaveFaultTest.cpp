// SPDX-License-Identifier: MIT
// The two files the game writes, the high-score table and the replay log,
// under faults: a folder that cannot be written, a full filesystem, a write
// that fails partway, and a process killed at any moment while saving. The
// old file must stay byte for byte (or, for the kill, be either the old or
// the new file, whole), and a failed save must leave no temporary file.
#include "core/AtomicFile.h"
#include "core/GmSettings.h"
#include "input/GmKeyLogger.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
const std::string kOldTable = "100\n200\n300\n400\n500\n600\n700\n800\n";

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// One of the game's saves, writing new contents over the file at path.
// Returns true when the saver reported success.
struct Saver {
    const char* name;
    std::function<bool(const std::string& path)> save;
};

const std::vector<Saver>& savers() {
    static const std::vector<Saver> all = {
        {"high-score table",
         [](const std::string& path) {
             GmSettings* s = resetSettings();
             for (int i = 0; i < 8; ++i) s->hiScore[i / 4][i % 4] = 90000 + i;
             s->saveHiScores(path.c_str());
             return readAll(path) != kOldTable; // the table reports nothing itself
         }},
        {"replay log",
         [](const std::string& path) {
             resetSettings();
             GmKeyLogger logger;
             logger.loadE(nullptr);
             for (int i = 0; i < 3000; ++i) logger.record(26, 1 + i % 2);
             return logger.saveE(path.c_str()) == 0;
         }},
    };
    return all;
}

// Runs fn in a child process (so that user ids and resource limits stay
// there) and returns its exit status, or -1 when it did not exit normally.
int inChild(const std::function<int()>& fn) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class SaveFault : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qb_savefault_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "saved";
    }
    void TearDown() override {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    // Every saver, in turn, against a file holding kOldTable, with fault
    // set up around the attempt; the old file must survive untouched.
    void expectEverySaveFailsCleanly(const std::function<bool(const Saver&)>& attempt) {
        for (const Saver& saver : savers()) {
            SCOPED_TRACE(saver.name);
            fs::permissions(dir, fs::perms::owner_all);
            writeAll(file, kOldTable);
            EXPECT_FALSE(attempt(saver)) << "the save reported success";
            EXPECT_EQ(readAll(file), kOldTable);
            EXPECT_EQ(namesIn(dir), std::vector<std::string>{"saved"});
        }
    }

    fs::path dir;
    fs::path file;
    bool mounted = false;
};
} // namespace

TEST_F(SaveFault, ReadOnlyFolderKeepsTheOldFile) {
    expectEverySaveFailsCleanly([&](const Saver& saver) {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
        // The superuser writes into any folder: save as an ordinary user.
        return inChild([&] {
                   if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
                   return saver.save(file.string()) ? 1 : 0;
               }) != 0;
    });
}

// RLIMIT_FSIZE makes the kernel stop a write at the given size: the first
// write stores part of the data and the next one fails with EFBIG.
TEST_F(SaveFault, WriteFailingPartwayKeepsTheOldFile) {
    expectEverySaveFailsCleanly([&](const Saver& saver) {
        return inChild([&] {
                   std::signal(SIGXFSZ, SIG_IGN);
                   struct rlimit limit = {10, 10};
                   if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
                   return saver.save(file.string()) ? 1 : 0;
               }) != 0;
    });
}

TEST_F(SaveFault, FullFilesystemKeepsTheOldFile) {
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the full-filesystem case needs mount permission";
    mounted = true;
    expectEverySaveFailsCleanly([&](const Saver& saver) {
        // Fill every free block; the old file is already in place.
        {
            std::ofstream filler(dir / "filler", std::ios::binary);
            std::string block(512, 'x');
            while (filler.write(block.data(), block.size())) {
            }
        }
        bool saved = saver.save(file.string());
        fs::remove(dir / "filler");
        return saved;
    });
}

// A child saves two different contents in turn, as fast as it can, and is
// killed at a random moment, a few hundred times: every time, the file is one
// of the two, whole. A kill can leave a temporary file only in the moment
// between naming the finished file and the rename, so hardly any stay.
TEST_F(SaveFault, KillDuringSaveLeavesOldOrNewWhole) {
    const std::string small = kOldTable;
    std::string large;
    for (int i = 0; large.size() < 200000; ++i) large += std::to_string(i) + ", 26, 1\n";
    writeAll(file, small);

    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    const int kKills = 300;
    int sawSmall = 0, sawLarge = 0;
    for (int i = 0; i < kKills; ++i) {
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (bool big = true;; big = !big)
                replaceFileContents(file.c_str(), big ? large : small);
        }
        usleep(delayUs(rng));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string now = readAll(file);
        ASSERT_TRUE(now == small || now == large)
            << "after kill " << i << " the file holds " << now.size() << " bytes of neither";
        (now == small ? sawSmall : sawLarge)++;
    }
    // Both contents were seen, so the kills did land during saves.
    EXPECT_GT(sawSmall, 0);
    EXPECT_GT(sawLarge, 0);
    int leftovers = 0;
    for (const std::string& name : namesIn(dir))
        if (name != "saved") {
            EXPECT_EQ(name.rfind("saved.", 0), 0u) << name;
            ++leftovers;
        }
    std::printf("%d kills: small %d, large %d, temporary files left by killed saves: %d\n", kKills,
                sawSmall, sawLarge, leftovers);
    EXPECT_LT(leftovers, kKills / 10);
}
