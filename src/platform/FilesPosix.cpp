// SPDX-License-Identifier: MIT
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isAbsolutePath(const char* path) {
    return path && path[0] == '/';
}

bool isPathSeparator(char c) {
    return c == '/';
}

int makeFolder(const char* path) {
    return mkdir(path, 0700) == 0 ? 0 : errno;
}

bool folderWritable(const char* path) {
    // Creating an entry takes search permission (X_OK) on the folder as well as write permission.
    return access(path, W_OK | X_OK) == 0;
}

int openWithoutWaiting(const char* path) {
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

void makeBlocking(int fd) {
    // The current flags are read first so that only O_NONBLOCK is cleared and the others stay.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

bool syncFile(int fd) {
    return fsync(fd) == 0;
}

bool replaceFile(const char* from, const char* to) {
    // rename fails across file systems, so both names must lie on the same one.
    return std::rename(from, to) == 0;
}
