// SPDX-License-Identifier: MIT
#include "http/SiteFolder.h"

#include <fcntl.h>
#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace {
// Maps a relative name to a file below the root and hands it out as a shared StaticBody. find
// first checks the name with isSafeName, then walks its parts from one open directory to the next,
// and finally compares the opened file's fstat data with the cache. A match returns the cached
// body; otherwise readAll loads the file and makeStaticBody prepares it. The cache is the only
// state that changes after construction, and mutex_ guards it.
constexpr std::size_t kMaxParts = 8;
constexpr std::size_t kMaxNameBytes = 512;
constexpr off_t kMaxFileBytes = 64 << 20;

// Owns one descriptor and closes it on each way out of find. Copying is deleted because two owners
// would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// Keeps empty parts, so that isSafeName can see them: "a/b" gives "a", "b"; "a/" gives "a", "";
// and "/" gives "", "".
std::vector<std::string> partsOf(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool readAll(int fd, off_t size, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        // A file that shrank after fstat ends early with 0 here, and counts as a failed read
        // rather than a short body.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace

SiteFolder::SiteFolder(std::filesystem::path root) : root_(std::move(root)) {
    std::error_code failure;
    // Decided once: an index.html that appears later does not make the folder available. The
    // error_code overload reports a failed lookup as false instead of throwing.
    available_ = !root_.empty() && std::filesystem::is_regular_file(root_ / "index.html", failure);
}

bool SiteFolder::isSafeName(const std::string& name) {
    if (name.size() > kMaxNameBytes) return false;
    if (name.empty()) return true;
    const std::vector<std::string> parts = partsOf(name);
    if (parts.size() > kMaxParts) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // A trailing slash names a folder: its last part is empty.
        if (part.empty()) {
            // "docs/" passes, but "/" and "docs//" fail: their first empty part is not the last
            // one. The empty last part still counts towards kMaxParts.
            if (i + 1 == parts.size() && i > 0) continue;
            return false;
        }
        if (part.front() == '.') return false;
        for (const char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
                return false;
    }
    return true;
}

std::shared_ptr<const StaticBody> SiteFolder::find(const std::string& name) {
    if (!available_ || !isSafeName(name)) return nullptr;
    std::vector<std::string> parts = name.empty() ? std::vector<std::string>{""} : partsOf(name);
    Fd at(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) return nullptr;
    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        if (part.empty()) part = "index.html";
        // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG check below
        // then turns it away.
        const int fd =
            openat(at.get(), part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return nullptr;
        // The parent may be closed only now, since openat resolved the part against it.
        at.reset(fd);
        path += (path.empty() ? "" : "/") + part;
        struct stat status {};
        if (fstat(at.get(), &status) != 0) return nullptr;
        const bool last = i + 1 == parts.size();
        if (S_ISDIR(status.st_mode) && last) {
            // Lengthens the list being walked, so the loop runs once more: "docs" goes on to open
            // index.html inside it and ends with the path "docs/index.html", the same cache key
            // that "docs/" gets.
            parts.push_back("index.html"); // a folder is its index
            continue;
        }
        if (!last && !S_ISDIR(status.st_mode)) return nullptr;
        if (!last) continue;
        if (!S_ISREG(status.st_mode) || status.st_size > kMaxFileBytes) return nullptr;
        const long long modifiedNs =
            static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            const auto known = cache_.find(path);
            if (known != cache_.end() && known->second.device == status.st_dev &&
                known->second.inode == status.st_ino && known->second.size == status.st_size &&
                known->second.modifiedNs == modifiedNs)
                return known->second.body;
        }
        std::string bytes;
        if (!readAll(at.get(), status.st_size, bytes)) return nullptr;
        // Compressed outside the lock; two first requests at once both make
        // it, and the later one is kept.
        std::shared_ptr<const StaticBody> body = makeStaticBody(path, std::move(bytes));
        std::lock_guard<std::mutex> hold(mutex_);
        cache_[path] = {status.st_dev, status.st_ino, status.st_size, modifiedNs, body};
        return body;
    }
    return nullptr;
}
