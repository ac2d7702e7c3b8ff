// SPDX-License-Identifier: MIT
#include "workers/VerifyChild.h"

#include "app/ReplayVerification.h"
#include "workers/VerifierProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Runs one replay check from both sides of a process boundary. The parent side writes the log into
// a fresh scratch folder, starts the child on it, waits for the verdict and deletes the folder.
// The child side applies its set-up, replays the log and prints the verdict. Scratch names carry
// the creator's process id, which the clean-up reads back to tell abandoned folders from live
// ones.
const char* const kTooLongReason = "verification took longer than its limit";

namespace {
constexpr const char* kScratchPrefix = "qbhall-";

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first so that the file is closed even after a short write; buffered bytes
    // that fail to flush here also count as failure.
    return std::fclose(file) == 0 && ok;
}
} // namespace

fs::path makeScratch() {
    std::error_code failure;
    const fs::path base = fs::temp_directory_path(failure);
    if (failure) return {};
    std::string pattern = (base / (kScratchPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    // mkdtemp replaces the X's inside pattern itself, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

fs::path makeScratchWith(const std::string& log) {
    fs::path scratch = makeScratch();
    if (!scratch.empty() && !writeFile(scratch / "replay.log", log)) {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        return {};
    }
    return scratch;
}

std::vector<std::string> verifierArguments(const fs::path& exe, const char* mode,
                                           const fs::path& log, const fs::path& dataDir,
                                           const VerifyLimits& limits) {
    return {exe.string(),
            mode,
            log.string(),
            "--data",
            dataDir.string(),
            "--frame-cap",
            std::to_string(limits.frameCap),
            "--cpu-seconds",
            std::to_string(limits.cpuSeconds),
            "--address-space",
            std::to_string(limits.addressSpaceBytes)};
}

VerifyRun runVerification(const fs::path& exe, const fs::path& dataDir, const std::string& log,
                          const VerifyLimits& limits, const std::atomic<bool>& cancel,
                          const std::function<bool()>& keepOn) {
    VerifyRun run;
    const fs::path scratch = makeScratchWith(log);
    if (scratch.empty()) {
        run.fault = "cannot write a scratch folder under $TMPDIR";
        return run;
    }
    {
        // The inner block ends the child object's lifetime before its folder is removed.
        VerifierProcess child(
            verifierArguments(exe, "--verify-one", scratch / "replay.log", dataDir, limits),
            scratch, false);
        run = child.awaitVerdict(
            limits, std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wallMs),
            cancel, keepOn);
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return run;
}

void removeAbandonedScratch() {
    std::error_code failure;
    const fs::path base = fs::temp_directory_path(failure);
    if (failure) return;
    const std::string prefix = kScratchPrefix;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, failure)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // Parsing stops at the second dash: "qbhall-4242-a1B2c3" gives 4242. A name without digits
        // there gives 0 and is skipped.
        const long long pid = std::atoll(name.c_str() + prefix.size());
        struct stat info {};
        // Zero and negative ids would make kill address process groups. lstat doesn't follow
        // links, so a symbolic link with a matching name is left alone.
        if (pid <= 0 || lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        // Signal 0 only probes. Any error but ESRCH, such as EPERM, means the owner may still
        // exist, so its folder stays.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

int runVerifyOne(int argc, char** argv) {
    VerifierChildSetUp setUp = setUpVerifierChild(argc, argv, "--verify-one");
    if (setUp.status != 0) return setUp.status;
    const ReplayVerdict verdict = verifyReplayLog(argv[2], setUp.data, setUp.frameCap);
    printVerdict(setUp.verdictOut, verdict);
    // Closing flushes the verdict; a failure there becomes status 3.
    return std::fclose(setUp.verdictOut) == 0 ? 0 : 3;
}
