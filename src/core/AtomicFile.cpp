// SPDX-License-Identifier: MIT
#include "core/AtomicFile.h"

#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return syncFile(fd);
}

// The unnamed way: the new contents live in a file without a name until they
// are complete, so a process killed while writing leaves nothing behind. The
// file gets a name of its own only for the moment between linking it and the
// rename. Returns 1 on success, 0 on failure, -1 when the filesystem has no
// unnamed files (the caller then uses a named temporary file).
int replaceThroughUnnamedFile(const char* path, const std::string& data) {
#ifdef O_TMPFILE
    const auto folderOf = [](const std::string& file) -> std::string {
        size_t slash = file.rfind('/');
        if (slash == std::string::npos) return ".";
        return slash == 0 ? "/" : file.substr(0, slash);
    };
    int fd = open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) ? -1 : 0;
    bool ok = writeAll(fd, data);
    // The name carries the process id: a file of that name can only be left
    // over from a killed process that had the same id, and is replaced.
    std::string named = std::string(path) + "." + std::to_string(getpid()) + ".tmp";
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (ok && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        ok = errno == EEXIST && unlink(named.c_str()) == 0 &&
             linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!ok && errno == ENOENT) {
            // No /proc to reach the file through: fall back to a named file.
            close(fd);
            return -1;
        }
    }
    if (close(fd) != 0) ok = false;
    if (!ok) {
        unlink(named.c_str());
        return 0;
    }
    if (!replaceFile(named.c_str(), path)) {
        unlink(named.c_str());
        return 0;
    }
    return 1;
#else
    (void)path;
    (void)data;
    return -1;
#endif
}

bool replaceThroughNamedFile(const char* path, const std::string& data) {
    std::string tmpl = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, data);
    if (close(fd) != 0) ok = false;
    // mkstemp creates the file for its owner only; give it the usual permissions.
    if (ok) {
        mode_t mask = umask(0);
        umask(mask);
        chmod(tmpl.c_str(), 0666 & ~mask);
    }
    if (ok && !replaceFile(tmpl.c_str(), path)) ok = false;
    if (!ok) unlink(tmpl.c_str());
    return ok;
}
} // namespace

bool replaceFileContents(const char* path, const std::string& data) {
    if (!path || !*path) return false;
    int unnamed = replaceThroughUnnamedFile(path, data);
    if (unnamed >= 0) return unnamed == 1;
    return replaceThroughNamedFile(path, data);
}
