#include "ReplayOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* const kReplayUsage =
    "usage: qbreplay [--data DIR] [--checksums OUT.txt] [--frames N] [--timedemo] [--memory N] "
    "LOG\n"
    "       qbreplay [--data DIR] --record SEED [--pilot] [--frames N] [--memory N] OUT.log\n"
    "  --memory N: a line with the resident memory at the first frame of play,\n"
    "  every N frames and at the last.\n"
    "  --pilot: the recording is played by a pilot that dodges and shoots, for\n"
    "  long games; without it, keys are pressed at random.\n";

namespace {
// A whole decimal number from min to max, nothing else in the text.
bool parseNumber(const char* text, long long min, long long max, long long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}
} // namespace

std::string parseReplayOptions(int argc, char** argv, ReplayOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        if (std::strcmp(arg, "--timedemo") == 0 || std::strcmp(arg, "--pilot") == 0) {
            (arg[2] == 't' ? options.timedemo : options.pilot) = true;
            continue;
        }
        if (std::strcmp(arg, "--checksums") == 0 || std::strcmp(arg, "--data") == 0) {
            if (!value) return std::string(arg) + " needs a path";
            (arg[2] == 'c' ? options.checksumsPath : options.dataDir) = value;
        } else if (std::strcmp(arg, "--frames") == 0) {
            if (!parseNumber(value, 1, 1LL << 40, number))
                return "--frames needs a positive whole number";
            options.frameLimit = number;
        } else if (std::strcmp(arg, "--memory") == 0) {
            if (!parseNumber(value, 1, 1LL << 40, number))
                return "--memory needs a positive whole number of frames";
            options.memoryEvery = number;
        } else if (std::strcmp(arg, "--record") == 0) {
            if (!parseNumber(value, 0, 0xFFFFFFFFLL, number))
                return "--record needs a seed from 0 to 4294967295";
            options.record = true;
            options.recordSeed = static_cast<unsigned>(number);
        } else if (arg[0] == '-' && arg[1] == '-') {
            return std::string("unknown option ") + arg;
        } else {
            if (!options.logPath.empty()) return "more than one log named";
            options.logPath = arg;
            continue;
        }
        ++i; // the option's value
    }
    if (options.logPath.empty()) return "no log named";
    if (options.record && options.timedemo) return "--timedemo times a replay, not a recording";
    if (options.pilot && !options.record) return "--pilot plays a recording: it needs --record";
    return "";
}
