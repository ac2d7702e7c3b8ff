// SPDX-License-Identifier: MIT
// The platform seam for files: the few calls whose system interfaces differ
// between POSIX (Linux, and emscripten's file system in the browser build)
// and Windows. FilesPosix.cpp and FilesWindows.cpp implement it; the build
// compiles the one for its target (src/Sources.cmake). Everything above it
// is the same code on every platform.
//
// Called by GamePaths (the user's folder), AtomicFile (saving) and
// RegularFile (opening data files).
#pragma once

// True for a path that does not depend on the current folder: "/..." on
// POSIX; a drive letter with a separator ("C:\...", "C:/..."), or a UNC or
// root path ("\\server\...", "\..."), on Windows.
bool isAbsolutePath(const char* path);

// True for the platform's folder separators: '/' everywhere, '\\' on Windows too.
bool isPathSeparator(char c);

// Makes one folder, private to the user where the platform has modes (0700).
// 0 on success, else errno (EEXIST when something of that name is there).
int makeFolder(const char* path);

// True when the process may create files in the folder path.
bool folderWritable(const char* path);

// Opens path read-only without handing the descriptor to child processes,
// and on POSIX without waiting on the open (a FIFO without a writer);
// -1 with errno on failure. makeBlocking makes such a descriptor an
// ordinary one again for reading through a stream.
int openWithoutWaiting(const char* path);
void makeBlocking(int fd);

// Flushes what was written to fd to the disk; true on success.
bool syncFile(int fd);

// Renames from over to, replacing to if it exists, as one step that a reader
// sees happen whole (POSIX rename; MoveFileEx with replacing and
// write-through on Windows, where rename refuses an existing target).
bool replaceFile(const char* from, const char* to);
