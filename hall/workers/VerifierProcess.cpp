// SPDX-License-Identifier: MIT
#include "workers/VerifierProcess.h"

#include "core/GmSettings.h"
#include "gfx/PixelLayout.h"

#include <allegro.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts a verification child with its output, and if asked its input, tied to the parent, and
// turns its lines and exit status into a VerifyRun. send queues text; read flushes that queue,
// splits output into lines and notes when the output closes. awaitVerdict drives read and nextLine
// to the end, reaps the child and keeps apart a server fault, a cancelled run and a judged result.
// child_ is -1 whenever no child is left to signal or reap. The last two functions run inside the
// child, before and after the replay.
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

namespace {
// A verdict is one short line; a child printing more is cut off there.
constexpr std::size_t kMaxLineBytes = 64 << 10;

// Exit statuses of a child that never got to the log: a command line it
// does not understand, a set-up that failed, a server gone before the exec,
// an exec that failed.
constexpr int kChildUsage = 2, kChildSetUp = 3, kChildOrphan = 126, kChildNoExec = 127;

VerifyResult rejected(std::string reason) {
    return {false, 0, 0, std::move(reason)};
}

// The parse is told not to throw, so broken or empty text becomes a rejection. Absent fields fall
// back to zero or empty, and a rejection without a reason is given one.
VerifyResult parseVerdict(const std::string& line) {
    const nlohmann::json result = nlohmann::json::parse(line, nullptr, false);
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

// The order matters: after a timeout the parent kills the child itself, so timedOut is tested
// before the status is read. The printed line counts only after a normal exit with status 0; a
// verdict followed by a crash is still rejected.
VerifyResult judgeEnd(int status, bool timedOut, const std::string& line, long long frameCap) {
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
    return parseVerdict(line);
}

// Ends the process on failure, so no replay runs without its limits. The status used is one that
// awaitVerdict reports as a fault and does not blame on the log.
void setLimit(int resource, rlim_t soft, rlim_t hard, const char* mode) {
    const rlimit limit{soft, hard};
    if (setrlimit(resource, &limit) != 0) {
        std::fprintf(stderr, "qbhall %s: setrlimit: %s\n", mode, std::strerror(errno));
        std::_Exit(kChildSetUp);
    }
}

// Returns -1 for empty text, trailing characters, negative numbers and overflow. errno is cleared
// first because strtoll sets it on overflow but does not reset it on success.
long long numberArgument(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0) return -1;
    return value;
}
} // namespace

VerifierProcess::VerifierProcess(const std::vector<std::string>& args, const fs::path& scratch,
                                 bool withInput) {
    // Everything the child needs is built before the fork.
    for (std::size_t i = 0; i < args.size() && i < 2; ++i) command_ += (i ? " " : "") + args[i];
    std::vector<std::string> argStore = args;
    std::vector<std::string> env;
    // The inherited TMPDIR is dropped before the scratch one is added, so the child sees a single
    // entry.
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0) env.emplace_back(*entry);
    env.push_back("TMPDIR=" + scratch.string());
    std::vector<char*> argv, envp;
    // Pointers are taken only once argStore and env are complete: growing either vector could move
    // its strings and leave the pointers dangling. Both must live until execve.
    for (std::string& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // A blocked signal mask and an ignored SIGPIPE would both survive exec, so the child resets
    // them to an empty mask and the default action.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    // Taken before the fork so that the child can compare it with its parent's id.
    const pid_t server = getpid();

    // The -1 marks a descriptor that was not opened, so the clean-up after a partial failure
    // closes just the ones that were.
    int outFds[2] = {-1, -1}, inFds[2] = {-1, -1};
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // The input is a socket pair rather than a pipe: a write to a child that
    // died sends no SIGPIPE to the server (MSG_NOSIGNAL).
    const bool made =
        devNull >= 0 && pipe2(outFds, O_CLOEXEC) == 0 &&
        (!withInput || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inFds) == 0);
    if (!made) {
        fault_ = std::string("cannot make a pipe: ") + std::strerror(errno);
        for (const int fd : {devNull, outFds[0], outFds[1], inFds[0], inFds[1]})
            if (fd >= 0) close(fd);
        return;
    }
    const int childInput = withInput ? inFds[1] : devNull;
    const pid_t child = fork();
    if (child == 0) {
        // Async-signal-safe calls only from here to execve.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after the prctl call. If the server went
        // before it, the child already has another parent and leaves here.
        if (getppid() != server) _exit(kChildOrphan);
        // The copies made by dup2 do not carry close-on-exec, so descriptors 0 and 1 stay open
        // through execve.
        dup2(childInput, STDIN_FILENO);
        dup2(outFds[1], STDOUT_FILENO);
        sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        sigaction(SIGPIPE, &defaultAction, nullptr);
        // Closes everything above standard error, including server descriptors that were opened
        // without close-on-exec.
        close_range(3, ~0U, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(kChildNoExec);
    }
    // The parent must drop its copy of the write end: while it stayed open, read would not see the
    // end of the output after the child closed its own.
    close(outFds[1]);
    close(devNull);
    if (withInput) close(inFds[1]);
    if (child < 0) {
        fault_ = std::string("cannot fork: ") + std::strerror(errno);
        close(outFds[0]);
        if (withInput) close(inFds[0]);
        return;
    }
    child_ = child;
    output_ = outFds[0];
    if (withInput) {
        input_ = inFds[0];
        fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
    }
}

VerifierProcess::~VerifierProcess() {
    kill();
    if (output_ >= 0) close(output_);
    if (input_ >= 0) close(input_);
}

void VerifierProcess::kill() {
    // This guard does more than save a call: kill with pid -1 would signal every process the
    // server is permitted to signal.
    if (child_ < 0) return;
    ::kill(child_, SIGKILL);
    int status = 0;
    // Waiting reaps the child so that no zombie is left; a wait interrupted by a signal is tried
    // again.
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
}

bool VerifierProcess::send(const std::string& text) {
    if (input_ < 0) return false;
    pendingInput_ += text;
    flushInput();
    return input_ >= 0;
}

// Sends until the queue is empty or the socket is full. If 60 of 100 queued bytes are taken, the
// first 60 are erased and the other 40 are tried next, so order is kept.
void VerifierProcess::flushInput() {
    while (input_ >= 0 && !pendingInput_.empty()) {
        const ssize_t sent =
            ::send(input_, pendingInput_.data(), pendingInput_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            pendingInput_.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket buffer is full. The rest stays queued, and read waits for room to send
            // it.
            return;
        } else {
            close(input_); // the child is gone
            input_ = -1;
            pendingInput_.clear();
        }
    }
}

bool VerifierProcess::read(int waitMs) {
    if (outputClosed_ || output_ < 0) return false;
    pollfd entries[2] = {{output_, POLLIN, 0}, {input_, POLLOUT, 0}};
    // The input is polled only while text is queued. An idle socket is nearly always writable, so
    // polling it regardless would end each wait at once and make callers spin.
    const nfds_t count = input_ >= 0 && !pendingInput_.empty() ? 2 : 1;
    // A timeout and an interrupted poll both count as still open; the caller simply comes round
    // again.
    if (poll(entries, count, waitMs) <= 0) return true;
    if (count == 2 && entries[1].revents != 0) flushInput();
    if (entries[0].revents == 0) return true;
    char buffer[4096];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) {
        outputClosed_ = true;
        // Output that ends without a newline still counts as a line, so an unterminated verdict is
        // not lost.
        if (!partialLine_.empty()) lines_.push_back(std::move(partialLine_));
        partialLine_.clear();
        return false;
    }
    // A line may be spread over several reads, so its start waits in partialLine_. Past 65536
    // bytes the rest is dropped up to the next newline, which bounds the memory one line can take.
    for (ssize_t i = 0; i < got; ++i) {
        if (buffer[i] == '\n') {
            lines_.push_back(std::move(partialLine_));
            partialLine_.clear();
        } else if (partialLine_.size() < kMaxLineBytes) {
            partialLine_ += buffer[i];
        }
    }
    return true;
}

std::optional<std::string> VerifierProcess::nextLine() {
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.erase(lines_.begin());
    // lastLine_ moves only when a line is taken, and blank lines do not replace it. awaitVerdict
    // judges this value, so it has to drain the queue first.
    if (!line.empty()) lastLine_ = line;
    return line;
}

VerifyRun VerifierProcess::awaitVerdict(const VerifyLimits& limits, Clock::time_point deadline,
                                        const std::atomic<bool>& cancel,
                                        const std::function<bool()>& keepOn) {
    VerifyRun run;
    if (!fault_.empty()) {
        run.fault = fault_;
        return run;
    }
    bool timedOut = false;
    for (;;) {
        if (cancel.load() || (keepOn && !keepOn())) {
            run.cancelled = true;
            break;
        }
        if (Clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        const bool open = read(100);
        // Lines are drained before open is tested, because the read that finds the output closed
        // may also have queued the final line.
        while (nextLine()) {
        }
        if (!open) break;
    }
    int status = 0;
    bool reaped = false, stuckAtExit = false;
    if (!run.cancelled && !timedOut) {
        // The child closed its output and is ending; one stuck there (an
        // exit handler that never returns) would hold this worker for ever.
        const auto exitBy =
            std::min(deadline, Clock::now() + std::chrono::milliseconds(limits.exitGraceMs));
        for (;;) {
            const pid_t ended = waitpid(child_, &status, WNOHANG);
            // An error other than an interruption means there is nothing left to wait for. It
            // counts as reaped, and status stays 0, so the last line decides.
            if (ended == child_ || (ended < 0 && errno != EINTR)) {
                reaped = true;
                child_ = -1;
                break;
            }
            if (cancel.load() || (keepOn && !keepOn())) {
                run.cancelled = true;
                break;
            }
            // Which limit came first decides the outcome. With a grace of 2000 ms and 5000 ms
            // left, the child is stuck at exit and rejected; with only 500 ms left, exitBy is the
            // deadline and it is a timeout.
            if (Clock::now() >= exitBy) {
                (exitBy == deadline ? timedOut : stuckAtExit) = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Reached with a live child after a cancel, a timeout or a stuck exit. The wait after SIGKILL
    // fills in status and frees the pid.
    if (!reaped) {
        ::kill(child_, SIGKILL);
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
    if (run.cancelled) return run;
    if (stuckAtExit) {
        run.result = rejected("the verification failed: the replay did not end after its verdict");
        return run;
    }
    // A child ended by a signal gets 0 here, so it passes the fault test and judgeEnd names the
    // signal.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    if (!timedOut && (exitStatus == kChildUsage || exitStatus == kChildSetUp ||
                      exitStatus == kChildOrphan || exitStatus == kChildNoExec))
        run.fault = command_ + " ended with status " + std::to_string(exitStatus);
    else
        run.result = judgeEnd(status, timedOut, lastLine_, limits.frameCap);
    return run;
}

VerifierChildSetUp setUpVerifierChild(int argc, char** argv, const char* mode) {
    VerifierChildSetUp setUp;
    long long cpuSeconds = -1, addressSpace = -1;
    // Starting from -1 makes a missing option fail the same check as a malformed one.
    setUp.frameCap = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--data")
            setUp.data = argv[i + 1];
        else if (option == "--frame-cap")
            setUp.frameCap = numberArgument(argv[i + 1]);
        else if (option == "--cpu-seconds")
            cpuSeconds = numberArgument(argv[i + 1]);
        else if (option == "--address-space")
            addressSpace = numberArgument(argv[i + 1]);
    }
    if (setUp.data.empty() || setUp.frameCap <= 0 || cpuSeconds <= 0 || addressSpace <= 0) {
        std::fprintf(stderr, "qbhall %s: incomplete command line\n", mode);
        setUp.status = kChildUsage;
        return setUp;
    }
    // The limits hold before a byte of the log is read.
    setLimit(RLIMIT_CORE, 0, 0, mode);
    // With 10 CPU seconds, SIGXCPU comes at 10 and SIGKILL at 12 if the child is still running;
    // judgeEnd treats both as too long.
    setLimit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds + 2),
             mode);
#ifndef QBHALL_UNDER_ASAN
    setLimit(RLIMIT_AS, static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace), mode);
#endif

    // The verdict goes to the parent through the original standard output;
    // the game's own progress lines go nowhere.
    if (const int fd = dup(STDOUT_FILENO); fd >= 0) setUp.verdictOut = fdopen(fd, "w");
    // Standard output is redirected only after the duplicate above exists; the other way round,
    // the verdict would go to /dev/null as well.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!setUp.verdictOut || devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
        setUp.status = kChildSetUp;
        return setUp;
    }
    close(devNull);

    // Allegro reads strings in the encoding in force, so it is chosen before Allegro starts.
    set_uformat(U_ASCII);
    if (installHeadlessAllegro() != 0) {
        std::fprintf(stderr, "qbhall %s: cannot start Allegro\n", mode);
        setUp.status = kChildSetUp;
        return setUp;
    }
    // Static because gSettings keeps pointing at it after this function returns.
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;
    return setUp;
}

void printVerdict(std::FILE* out, const ReplayVerdict& verdict) {
    const nlohmann::json line = {{"verified", verdict.verified},
                                 {"score", verdict.score},
                                 {"frames", verdict.frames},
                                 {"logScore", verdict.logScore},
                                 {"reason", verdict.reason}};
    // The dump has no indentation and escapes newlines inside strings, so the verdict stays on one
    // line. Invalid UTF-8 in the reason is replaced, where the default handler would throw and
    // lose the verdict.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
}
