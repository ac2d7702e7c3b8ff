// SPDX-License-Identifier: MIT
#include "FuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {
// Keeps one path per tag for the whole process, so repeated inputs overwrite the same file until
// the exit handler unlinks them.
std::map<std::string, std::string>& files() {
    static std::map<std::string, std::string> paths;
    return paths;
}

void removeFiles() {
    for (const auto& entry : files()) unlink(entry.second.c_str());
}
} // namespace

const std::string& fuzzFilePath(const char* tag) {
    auto found = files().find(tag);
    if (found != files().end()) return found->second;
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string path =
        std::string(dir && *dir ? dir : "/tmp") + "/qbfuzz_" + std::to_string(getpid()) + "_" + tag;
    // Registered once, after files() has built the map, so the handler runs before the map is
    // destroyed.
    if (files().empty()) std::atexit(removeFiles);
    // Map references stay valid through later insertions.
    return files().emplace(tag, path).first->second;
}

void writeFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort(); // the harness itself is broken, not the loader
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}
