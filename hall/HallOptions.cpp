// SPDX-License-Identifier: MIT
#include "HallOptions.h"

#include <cerrno>
#include <cstdlib>

// Turns qbhall's command line into a HallOptions, or into a sentence saying what is wrong with it.
// parseHallOptions walks the words once from left to right: flags are settled at once, while any
// other word must be one takesValue knows and uses up the word after it as its value. Values are
// checked before they are stored, mostly by parseNumber, and the first bad word ends the walk with
// the options before it already written. Rules between options are checked after the last word, so
// their order on the line does not matter.
const char* const kHallUsage =
    "usage: qbhall [--listen ADDR:PORT] [--db PATH|postgresql://...] [--data DIR]\n"
    "              [--workers N] [--no-workers | --worker-only] [--lease-seconds S]\n"
    "              [--uploads-per-minute N] [--queue-limit N] [--frames-per-hour N]\n"
    "              [--connections-per-address N] [--max-connections N]\n"
    "              [--trusted-proxy ADDR[/BITS]]...\n"
    "              [--admin-token-file FILE] [--admin-direct-only] [--blocked-names FILE]\n"
    "              [--backup-dir DIR] [--backups-kept N] [--web DIR] [--live-per-address N]\n"
    "              [--live-checks N]\n"
    "              [--frame-cap N] [--verify-seconds S]\n"
    "       qbhall admin [--url URL] [--admin-token-file FILE] hide ID REASON | show ID |\n"
    "                    list | backup\n"
    "       qbhall --help | --version\n";

namespace {
// Reads a decimal number from least to most, both included, and leaves out alone on failure. Only
// digits pass, so a sign, a blank or a suffix as in "10k" is refused before strtoll could skip or
// ignore it.
bool parseNumber(const std::string& text, long long least, long long most, long long& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoll reports overflow through errno and never clears it, so an old error would make a
    // good number fail. Twenty nines set ERANGE and are refused.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || value < least || value > most) return false;
    out = value;
    return true;
}

// Seconds with up to three decimals ("300", "0.05") as milliseconds.
bool parseSeconds(const std::string& text, long long& ms) {
    // Without a point, find gives npos and substr(0, npos) is the whole text. Both sides are read
    // as integers, so no binary rounding enters: "0.05" splits into "0" and "05".
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    long long seconds = 0, thousandths = 0;
    // The whole part needs a digit, so ".5" is refused, and so is a fourth decimal, which
    // milliseconds could not hold.
    if (!parseNumber(whole, 0, 86'400, seconds) || fraction.size() > 3) return false;
    if (point != std::string::npos) {
        // Padding on the right gives the digits their place value: "05" becomes "050", which is 50
        // ms, and "5" becomes "500". A bare point as in "5." pads to "000" and counts as 5000 ms.
        fraction.resize(3, '0');
        if (!parseNumber(fraction, 0, 999, thousandths)) return false;
    }
    ms = seconds * 1000 + thousandths;
    // Zero is well formed but refused here, after ms has already been set to 0.
    return ms > 0;
}

// The options that take the next word as their value.
bool takesValue(const std::string& option) {
    // This list and the branches in parseHallOptions go together: a name missing here is reported
    // as unknown before its branch is reached, and one without a branch ends in the last else.
    for (const char* name : {"--listen",
                             "--db",
                             "--data",
                             "--workers",
                             "--lease-seconds",
                             "--uploads-per-minute",
                             "--queue-limit",
                             "--connections-per-address",
                             "--max-connections",
                             "--frames-per-hour",
                             "--trusted-proxy",
                             "--admin-token-file",
                             "--blocked-names",
                             "--backup-dir",
                             "--backups-kept",
                             "--frame-cap",
                             "--verify-seconds",
                             "--web",
                             "--live-per-address",
                             "--live-checks"})
        if (option == name) return true;
    return false;
}

// "127.0.0.1:8080", "localhost:0" or "[::1]:8080".
bool parseListen(const std::string& text, std::string& host, int& port) {
    // The last colon parts host from port, since an IPv6 address has colons of its own:
    // "[::1]:8080" gives "[::1]" and "8080". A bare "[::1]" is split inside the brackets and
    // fails, as "1]" is no number.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = text.substr(0, colon);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    long long number = 0;
    // The name is tested again because "[]:80" turns out empty only once its brackets are gone.
    // host and port are written after both parts have passed, so a refused text changes neither.
    if (name.empty() || !parseNumber(text.substr(colon + 1), 0, 65535, number)) return false;
    host = name;
    port = static_cast<int>(number);
    return true;
}
} // namespace

std::string parseHallOptions(int argc, char** argv, HallOptions& options) {
    bool listen = false, noWorkers = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The walk goes on after --help and --version, so a mistake later on the line still
        // returns an error.
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--version") {
            options.version = true;
            continue;
        }
        if (option == "--admin-direct-only") {
            options.adminDirectOnly = true;
            continue;
        }
        if (option == "--worker-only") {
            options.workerOnly = true;
            continue;
        }
        if (option == "--no-workers") {
            noWorkers = true;
            continue;
        }
        if (!takesValue(option)) return "unknown option " + option;
        if (i + 1 >= argc) return option + " needs a value";
        // The next word is taken whatever it looks like: in "--db --help" the path is "--help" and
        // no help is asked for.
        const std::string value = argv[++i];
        long long number = 0;
        if (option == "--listen") {
            if (!parseListen(value, options.host, options.port))
                return "--listen takes ADDR:PORT, not '" + value + "'";
            listen = true;
        } else if (option == "--db") {
            if (value.empty()) return "--db takes a path or a postgresql:// URI";
            options.db = value;
        } else if (option == "--data" || option == "--web") {
            if (value.empty()) return option + " takes a folder";
            (option == "--data" ? options.dataDir : options.webDir) = value;
        } else if (option == "--workers") {
            if (!parseNumber(value, 0, 256, number)) return "--workers takes 0 to 256";
            options.workers = static_cast<int>(number);
        } else if (option == "--lease-seconds") {
            if (!parseNumber(value, 1, 30, number)) return "--lease-seconds takes 1 to 30";
            options.leaseMs = number * 1000;
        } else if (option == "--uploads-per-minute") {
            if (!parseNumber(value, 1, 1'000'000, number))
                return "--uploads-per-minute takes 1 to 1000000";
            options.uploadsPerMinute = number;
        } else if (option == "--queue-limit") {
            if (!parseNumber(value, 0, 100'000'000, number))
                return "--queue-limit takes 0 to 100000000";
            options.queueLimit = number;
        } else if (option == "--frames-per-hour") {
            if (!parseNumber(value, 0, 1'000'000'000'000, number))
                return "--frames-per-hour takes 0 (no budget) to 1000000000000";
            options.framesPerHour = number;
        } else if (option == "--trusted-proxy") {
            if (!options.trustedProxies.add(value))
                return "--trusted-proxy takes an IPv4 or IPv6 address or a CIDR range, not '" +
                       value + "'";
        } else if (option == "--admin-token-file" || option == "--blocked-names" ||
                   option == "--backup-dir") {
            if (value.empty()) return option + " takes a path";
            (option == "--admin-token-file" ? options.adminTokenFile
             : option == "--blocked-names"  ? options.blockedNamesFile
                                            : options.backupDir) = value;
        } else if (option == "--backups-kept") {
            if (!parseNumber(value, 0, 1'000'000, number))
                return "--backups-kept takes 0 (all) to 1000000";
            options.backupsKept = number;
        } else if (option == "--connections-per-address") {
            if (!parseNumber(value, 1, 1'000'000, number))
                return "--connections-per-address takes 1 to 1000000";
            options.connectionsPerAddress = number;
        } else if (option == "--max-connections") {
            if (!parseNumber(value, 1, 1'000'000, number))
                return "--max-connections takes 1 to 1000000";
            options.maxConnections = number;
        } else if (option == "--live-per-address") {
            if (!parseNumber(value, 1, 1'000'000, number))
                return "--live-per-address takes 1 to 1000000";
            options.livePerAddress = number;
        } else if (option == "--live-checks") {
            if (!parseNumber(value, 0, 10'000, number)) return "--live-checks takes 0 to 10000";
            options.liveChecks = static_cast<int>(number);
        } else if (option == "--frame-cap") {
            if (!parseNumber(value, 1, 100'000'000, number)) return "--frame-cap takes 1 or more";
            options.frameCap = number;
        } else if (option == "--verify-seconds") {
            if (!parseSeconds(value, options.verifyMs))
                return "--verify-seconds takes 0.001 to 86400 seconds";
        } else {
            return "unknown option " + option;
        }
    }
    // workers is still -1 when --workers was not given, so a count above 0 can only have been
    // typed. --workers 0 says the same as --no-workers and passes beside it.
    if (noWorkers) {
        if (options.workerOnly) return "--no-workers and --worker-only exclude each other";
        if (options.workers > 0) return "--no-workers and --workers N exclude each other";
        options.workers = 0;
    }
    if (options.workerOnly) {
        if (listen) return "--worker-only serves no HTTP: --listen has no use with it";
        // The default of -1 passes, since it means one worker per core; an explicit --workers 0 is
        // refused.
        if (options.workers == 0) return "--worker-only needs at least one worker";
    }
    return "";
}
