// SPDX-License-Identifier: MIT
// windows.h and allegro.h both define BITMAP: this file includes no Allegro.
#include "platform/Process.h"

#include <cstdlib>
#include <windows.h>
#include <psapi.h>

namespace fs = std::filesystem;

fs::path ownExecutableFile(const char* argv0) {
    // The narrow name, as every other path of the program is narrow.
    char name[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) return fs::path(name);
    std::error_code failure;
    return fs::absolute(argv0, failure);
}

long long residentMemoryKiB() {
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long long>(counters.WorkingSetSize / 1024);
}

void flushEveryLine(std::FILE* out) {
    std::setvbuf(out, nullptr, _IONBF, 0);
}

const char* userDataBase() {
    return std::getenv("APPDATA");
}

const char* homeFolder() {
    return nullptr;
}
