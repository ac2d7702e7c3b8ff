// SPDX-License-Identifier: MIT
// The browser build's site as qbhall serves it under /play/: a folder on
// disk whose files are read and compressed once, on their first request,
// and read again only when their size, time or inode changed.
//
// Every path is untrusted input. A name is a relative path of at most 8
// parts of the characters A-Z a-z 0-9 . _ - and no part starting with a dot
// (so no "..", no hidden file, no empty part), checked after the server
// decoded the address's %-escapes (so an escaped "..", "/" or NUL is caught
// the same; a doubly escaped one keeps its '%', which no name holds). The
// file is then opened one part at a time below the folder with O_NOFOLLOW,
// so that no symbolic link is followed, inside the folder or out of it, and
// only a regular file is served; an empty name or a folder is its
// index.html. Files over 64 MiB are refused.
//
// Used by HallServer.
#pragma once

#include "http/StaticBody.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class SiteFolder {
  public:
    // An empty root, or one without index.html, serves nothing.
    explicit SiteFolder(std::filesystem::path root);

    bool available() const { return available_; }
    const std::filesystem::path& root() const { return root_; }

    // The file at the relative name, or null when the name breaks the rules
    // above or names no regular file.
    std::shared_ptr<const StaticBody> find(const std::string& name);

    // Whether a relative name keeps the rules above (an empty one does).
    static bool isSafeName(const std::string& name);

  private:
    struct Cached {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNs = 0;
        std::shared_ptr<const StaticBody> body;
    };

    std::filesystem::path root_;
    bool available_ = false;
    std::mutex mutex_;
    std::map<std::string, Cached> cache_;
};
