// SPDX-License-Identifier: MIT
#include "ReplayOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Turns the command line into a filled ReplayOptions, or into a message on what is wrong, and
// holds the usage text. A first pass over the arguments looks only for help or version, which win
// over everything else. A second pass reads the options from left to right, sending every number
// through one strict parser. Rules on which options go together are checked only after that, so
// the order on the command line does not matter to them.
const char* const kReplayUsage =
    "usage: qbreplay [--data DIR] [--checksums OUT.txt] [--frames N] [--timedemo [--time-from N]]\n"
    "                [--memory N] [--no-draw] [--image N OUT.png]... LOG\n"
    "       qbreplay [--data DIR] --record SEED [--pilot] [--frames N] [--memory N] OUT.log\n"
    "       qbreplay [--data DIR] --verify [--frames N] LOG\n"
    "       qbreplay --help | --version\n"
    "  Replays LOG headless and prints its score at game over (score=, the\n"
    "  log's own score line), frames of play and peak task count, and the\n"
    "  score once the run stopped (final=, arrows still flying may add to it).\n"
    "  --data DIR: read the game's data from DIR (default: the game built beside\n"
    "  qbreplay, else the installed game).\n"
    "  --checksums OUT.txt: one line per frame of play with a hash of the world.\n"
    "  --frames N: stop after N frames of play.\n"
    "  --timedemo: time every pass and its phases.\n"
    "  --time-from N: the timedemo counts the frames of play from N on.\n"
    "  --memory N: a line with the resident memory and the CPU seconds so far at\n"
    "  the first frame of play, every N frames and at the last.\n"
    "  --no-draw: skip the draw phase of every pass (nothing is shown anyway).\n"
    "  --image N OUT.png: after frame N of play, write the picture that frame\n"
    "  showed (320x240, RGBA) as a PNG file; may be given several times.\n"
    "  --record SEED: play a game with generated presses and save its log.\n"
    "  --pilot: the recording is played by a pilot that dodges and shoots, for\n"
    "  long games; without it, keys are pressed at random.\n"
    "  --verify: verify LOG as the hall of fame does (--frames: the frame cap,\n"
    "  default 432000); status 0 when verified, 1 when rejected.\n"
    "  --help: print this text and exit.\n"
    "  --version: print the version and exit.\n";

namespace {
// A whole decimal number from min to max, nothing else in the text.
bool parseNumber(const char* text, long long min, long long max, long long& out) {
    // A null text is an expected case: it is what an option at the very end of the line passes in.
    // Empty text needs its own test, because strtoll would read it as 0 and stop at the terminator
    // as if all were well.
    if (!text || !*text) return false;
    // strtoll sets errno on overflow but never clears it, so an older error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // The end pointer must have reached the terminator: "12x" stops at the x and "abc" at its
    // first letter, so both fail.
    if (errno != 0 || *end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}
} // namespace

std::string parseReplayOptions(int argc, char** argv, ReplayOptions& options) {
    for (int i = 1; i < argc; ++i) {
        // Every argument is tested, even one that stands as another option's value: "--data
        // --help" asks for help.
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            // Back to the defaults, so that nothing the caller had set remains beside the one
            // flag.
            options = ReplayOptions();
            (help ? options.help : options.version) = true;
            return "";
        }
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        // These flags take no value and differ in the first letter after the dashes, so arg[2]
        // picks the field. Another flag sharing one of those letters would need a fuller test.
        if (std::strcmp(arg, "--timedemo") == 0 || std::strcmp(arg, "--pilot") == 0 ||
            std::strcmp(arg, "--verify") == 0) {
            (arg[2] == 't'   ? options.timedemo
             : arg[2] == 'p' ? options.pilot
                             : options.verify) = true;
            continue;
        }
        if (std::strcmp(arg, "--no-draw") == 0) {
            options.drawing = false;
            continue;
        }
        if (std::strcmp(arg, "--checksums") == 0 || std::strcmp(arg, "--data") == 0) {
            if (!value) return std::string(arg) + " needs a path";
            (arg[2] == 'c' ? options.checksumsPath : options.dataDir) = value;
        } else if (std::strcmp(arg, "--frames") == 0) {
            // The minimum of 1 keeps 0 free to mean no limit.
            if (!parseNumber(value, 1, 1LL << 40, number))
                return "--frames needs a positive whole number";
            options.frameLimit = number;
        } else if (std::strcmp(arg, "--time-from") == 0) {
            if (!parseNumber(value, 1, 1LL << 40, number))
                return "--time-from needs a positive whole number";
            options.timeFrom = number;
        } else if (std::strcmp(arg, "--memory") == 0) {
            if (!parseNumber(value, 1, 1LL << 40, number))
                return "--memory needs a positive whole number of frames";
            options.memoryEvery = number;
        } else if (std::strcmp(arg, "--image") == 0) {
            // Two arguments must follow. With the option at index 1 and argc 3 there is a number
            // but no file name, and 1 + 2 >= 3 rejects it.
            if (!parseNumber(value, 1, 1LL << 40, number) || i + 2 >= argc)
                return "--image needs a frame number and a file name";
            options.images.push_back({number, argv[i + 2]});
            ++i; // the file name; the number is skipped below
        } else if (std::strcmp(arg, "--record") == 0) {
            // Seed 0 is valid, since a separate flag says that a recording is wanted.
            if (!parseNumber(value, 0, 0xFFFFFFFFLL, number))
                return "--record needs a seed from 0 to 4294967295";
            options.record = true;
            options.recordSeed = static_cast<unsigned>(number);
        } else if (arg[0] == '-' && arg[1] == '-') {
            return std::string("unknown option ") + arg;
        } else {
            // Whatever does not begin with two dashes lands here, so "-x" is taken as a log name.
            if (!options.logPath.empty()) return "more than one log named";
            options.logPath = arg;
            continue;
        }
        ++i; // the option's value
    }
    if (options.logPath.empty()) return "no log named";
    if (options.record && options.timedemo) return "--timedemo times a replay, not a recording";
    if (options.timeFrom > 1 && !options.timedemo) return "--time-from needs --timedemo";
    if (options.pilot && !options.record) return "--pilot plays a recording: it needs --record";
    if (!options.images.empty() && !options.drawing) return "--image needs the draw phase";
    // The pilot and a later timing start need no test here: the checks above already tie them to
    // recording and timedemo.
    if (options.verify &&
        (options.record || options.timedemo || options.memoryEvery ||
         !options.checksumsPath.empty() || !options.drawing || !options.images.empty()))
        return "--verify takes only --data and --frames";
    return "";
}
