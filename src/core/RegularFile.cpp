// SPDX-License-Identifier: MIT
#include "core/RegularFile.h"

#include "platform/Files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

FILE* openRegularFile(const char* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; the
    // type is then taken from the descriptor actually opened, so a file
    // swapped for a FIFO between a check and the open cannot slip through.
    int fd = openWithoutWaiting(path);
    if (fd < 0) return nullptr;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    if (err) {
        close(fd);
        errno = err;
        return nullptr;
    }
    // Regular files never block; the flag is cleared only so that the stream
    // behaves as an ordinary one.
    makeBlocking(fd);
    FILE* fp = fdopen(fd, "rb");
    if (!fp) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return fp;
}
