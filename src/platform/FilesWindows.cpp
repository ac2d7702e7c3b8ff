// SPDX-License-Identifier: MIT
#include "platform/Files.h"

#include <cerrno>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

bool isAbsolutePath(const char* path) {
    if (!path || !path[0]) return false;
    if (isPathSeparator(path[0])) return true;
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' && isPathSeparator(path[2]);
}

bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

int makeFolder(const char* path) {
    // A folder made under %APPDATA% inherits the user's own access rights.
    return _mkdir(path) == 0 ? 0 : errno;
}

bool folderWritable(const char* path) {
    // The C runtime's access() knows no execute bit (it refuses the mode);
    // a folder is entered whenever it can be read.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOENT;
        return false;
    }
    return _access(path, 2) == 0;
}

int openWithoutWaiting(const char* path) {
    // Windows has no FIFOs among its files, so an open never waits; binary
    // mode keeps the C runtime from turning CR LF into LF behind the readers.
    return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void makeBlocking(int) {}

bool syncFile(int fd) {
    return _commit(fd) == 0;
}

bool replaceFile(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = EACCES;
    return false;
}
