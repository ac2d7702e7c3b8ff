// SPDX-License-Identifier: MIT
#include "workers/VerifyChild.h"

#include "app/ReplayVerification.h"
#include "core/GmSettings.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so no address-space limit can be applied under it.
#if defined(__SANITIZE_ADDRESS__)
#define QBHALL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QBHALL_UNDER_ASAN 1
#endif
#endif

const char* const kTooLongReason = "verification took longer than its limit";

namespace {
constexpr const char* kScratchPrefix = "qbhall-";
constexpr std::size_t kMaxChildOutput = 64 << 10;

// Exit statuses of a child that never got to the log: a command line it
// does not understand, a set-up that failed, a server gone before the exec,
// an exec that failed.
constexpr int kChildUsage = 2, kChildSetUp = 3, kChildOrphan = 126, kChildNoExec = 127;

VerifyResult rejected(std::string reason) {
    return {false, 0, 0, std::move(reason)};
}

// "$TMPDIR/qbhall-PID-XXXXXX", created empty; empty path when that fails.
fs::path makeScratch() {
    std::error_code failure;
    const fs::path base = fs::temp_directory_path(failure);
    if (failure) return {};
    std::string pattern = (base / (kScratchPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

VerifyResult parseChildOutput(const std::string& output) {
    const nlohmann::json result = nlohmann::json::parse(output, nullptr, false);
    if (result.is_discarded() || !result.is_object() || !result.contains("verified"))
        return rejected("the verification failed: no verdict from the replay");
    VerifyResult verdict;
    verdict.verified = result.value("verified", false);
    verdict.score = result.value("score", 0LL);
    verdict.frames = result.value("frames", 0LL);
    verdict.reason = result.value("reason", std::string());
    if (!verdict.verified && verdict.reason.empty()) verdict.reason = "the log did not verify";
    return verdict;
}

// A verification stopped at its time limit replayed an unknown number of
// frames; it is charged as a game run to the frame cap, the dearest kind.
VerifyResult tooLong(long long frameCap) {
    VerifyResult verdict = rejected(kTooLongReason);
    verdict.frames = frameCap;
    return verdict;
}

VerifyResult judgeEnd(int status, bool timedOut, const std::string& output, long long frameCap) {
    if (timedOut) return tooLong(frameCap);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // SIGXCPU at the soft CPU limit, SIGKILL at the hard one.
        if (signal == SIGXCPU || signal == SIGKILL) return tooLong(frameCap);
        return rejected("the verification failed: the replay stopped with signal " +
                        std::to_string(signal));
    }
    if (WEXITSTATUS(status) != 0)
        return rejected("the verification failed: the replay ended with status " +
                        std::to_string(WEXITSTATUS(status)));
    return parseChildOutput(output);
}

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    if (setrlimit(resource, &limit) != 0) {
        std::perror("qbhall --verify-one: setrlimit");
        std::_Exit(kChildSetUp);
    }
}

long long numberArgument(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0) return -1;
    return value;
}
} // namespace

VerifyRun runVerification(const fs::path& exe, const fs::path& dataDir, const std::string& log,
                          const VerifyLimits& limits, const std::atomic<bool>& cancel,
                          const std::function<bool()>& keepOn) {
    VerifyRun run;
    const fs::path scratch = makeScratch();
    const fs::path logPath = scratch / "replay.log";
    if (scratch.empty() || !writeFile(logPath, log)) {
        if (!scratch.empty()) fs::remove_all(scratch);
        run.fault = "cannot write a scratch folder under $TMPDIR";
        return run;
    }

    // Everything the child needs is built before the fork.
    std::vector<std::string> args = {exe.string(),
                                     "--verify-one",
                                     logPath.string(),
                                     "--data",
                                     dataDir.string(),
                                     "--frame-cap",
                                     std::to_string(limits.frameCap),
                                     "--cpu-seconds",
                                     std::to_string(limits.cpuSeconds),
                                     "--address-space",
                                     std::to_string(limits.addressSpaceBytes)};
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0) env.emplace_back(*entry);
    env.push_back("TMPDIR=" + scratch.string());
    std::vector<char*> argv, envp;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    const pid_t server = getpid();

    int pipeFds[2];
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (devNull >= 0) close(devNull);
        fs::remove_all(scratch);
        run.fault = std::string("cannot make a pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Async-signal-safe calls only from here to execve.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != server) _exit(kChildOrphan);
        dup2(devNull, STDIN_FILENO);
        dup2(pipeFds[1], STDOUT_FILENO);
        sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        sigaction(SIGPIPE, &defaultAction, nullptr);
        close_range(3, ~0U, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(kChildNoExec);
    }
    close(pipeFds[1]);
    close(devNull);
    if (child < 0) {
        close(pipeFds[0]);
        fs::remove_all(scratch);
        run.fault = std::string("cannot fork: ") + std::strerror(errno);
        return run;
    }

    std::string output;
    bool timedOut = false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wallMs);
    for (;;) {
        if (cancel.load() || (keepOn && !keepOn())) {
            run.cancelled = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        pollfd entry{pipeFds[0], POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (output.size() < kMaxChildOutput) output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    bool reaped = false, stuckAtExit = false;
    if (!run.cancelled && !timedOut) {
        // The child closed its output and is ending; one stuck there (an
        // exit handler that never returns) would hold this worker for ever.
        const auto exitBy = std::min(deadline, std::chrono::steady_clock::now() +
                                                   std::chrono::milliseconds(limits.exitGraceMs));
        for (;;) {
            const pid_t ended = waitpid(child, &status, WNOHANG);
            if (ended == child || (ended < 0 && errno != EINTR)) {
                reaped = true;
                break;
            }
            if (cancel.load() || (keepOn && !keepOn())) {
                run.cancelled = true;
                break;
            }
            if (std::chrono::steady_clock::now() >= exitBy) {
                (exitBy == deadline ? timedOut : stuckAtExit) = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!reaped) {
        if (run.cancelled || timedOut || stuckAtExit) kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    if (run.cancelled) return run;
    if (stuckAtExit) {
        run.result = rejected("the verification failed: the replay did not end after its verdict");
        return run;
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    if (!timedOut && (exitStatus == kChildUsage || exitStatus == kChildSetUp ||
                      exitStatus == kChildOrphan || exitStatus == kChildNoExec))
        run.fault = exe.string() + " --verify-one ended with status " + std::to_string(exitStatus);
    else
        run.result = judgeEnd(status, timedOut, output, limits.frameCap);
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
        const long long pid = std::atoll(name.c_str() + prefix.size());
        struct stat info {};
        if (pid <= 0 || lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

int runVerifyOne(int argc, char** argv) {
    std::string log, data;
    long long frameCap = -1, cpuSeconds = -1, addressSpace = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--verify-one")
            log = argv[i + 1];
        else if (option == "--data")
            data = argv[i + 1];
        else if (option == "--frame-cap")
            frameCap = numberArgument(argv[i + 1]);
        else if (option == "--cpu-seconds")
            cpuSeconds = numberArgument(argv[i + 1]);
        else if (option == "--address-space")
            addressSpace = numberArgument(argv[i + 1]);
    }
    if (log.empty() || data.empty() || frameCap <= 0 || cpuSeconds <= 0 || addressSpace <= 0) {
        std::fprintf(stderr, "qbhall --verify-one: incomplete command line\n");
        return kChildUsage;
    }
    // The limits hold before a byte of the log is read.
    setLimit(RLIMIT_CORE, 0, 0);
    setLimit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds + 2));
#ifndef QBHALL_UNDER_ASAN
    setLimit(RLIMIT_AS, static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace));
#endif

    // The verdict goes to the parent through the original standard output;
    // the game's own progress lines go nowhere.
    std::FILE* verdictOut = nullptr;
    if (const int fd = dup(STDOUT_FILENO); fd >= 0) verdictOut = fdopen(fd, "w");
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!verdictOut || devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) return kChildSetUp;
    close(devNull);

    set_uformat(U_ASCII);
    if (installHeadlessAllegro() != 0) {
        std::fprintf(stderr, "qbhall --verify-one: cannot start Allegro\n");
        return kChildSetUp;
    }
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;

    const ReplayVerdict verdict = verifyReplayLog(log, data, frameCap);
    const nlohmann::json out = {{"verified", verdict.verified},
                                {"score", verdict.score},
                                {"frames", verdict.frames},
                                {"logScore", verdict.logScore},
                                {"reason", verdict.reason}};
    const std::string text = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(verdictOut, "%s\n", text.c_str());
    return std::fclose(verdictOut) == 0 ? 0 : kChildSetUp;
}
