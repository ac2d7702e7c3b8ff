// SPDX-License-Identifier: MIT
#include "platform/Process.h"

#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path ownExecutableFile(const char* argv0) {
    std::error_code failure;
    fs::path exe = fs::read_symlink("/proc/self/exe", failure);
    // Reached when the /proc link cannot be read; argv0 is then resolved against the current
    // folder, and failure again takes the error instead of an exception.
    if (failure) exe = fs::absolute(argv0, failure);
    return exe;
}

long long residentMemoryKiB() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    long long pages = 0, resident = -1;
    // The second field is the resident count; a short read makes it -1, unknown.
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    // statm counts pages: with 4096-byte pages, 2500 resident pages give 2500 * 4 = 10000 KiB.
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void flushEveryLine(std::FILE* out) {
    std::setvbuf(out, nullptr, _IOLBF, 0);
}

const char* userDataBase() {
    return std::getenv("XDG_DATA_HOME");
}

const char* homeFolder() {
    return std::getenv("HOME");
}
