#include "core/AtomicFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool replaceFileContents(const char* path, const std::string& data) {
    if (!path || !*path) return false;
    std::string tmpl = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    // mkstemp creates the file for its owner only; give it the usual permissions.
    if (ok) {
        mode_t mask = umask(0);
        umask(mask);
        chmod(tmpl.c_str(), 0666 & ~mask);
    }
    if (ok && std::rename(tmpl.c_str(), path) != 0) ok = false;
    if (!ok) unlink(tmpl.c_str());
    return ok;
}
