// SPDX-License-Identifier: MIT
#include "http/AdminToken.h"

#include "store/ContentHash.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// More than any token line: the rest of a larger file is not read.
constexpr std::size_t kMaxRead = 4096;

// The first line of fd, or nothing with why.
std::optional<std::string> firstLine(int fd, std::string& why) {
    // Reads until a line end, the end of the file or kMaxRead bytes, whichever comes first.
    std::string bytes;
    char buffer[512];
    while (bytes.size() < kMaxRead && bytes.find('\n') == std::string::npos) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any byte came: try again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // Without a line end find() gives npos and substr takes everything read. An empty file gives
    // an empty line, not a failure, and readToken then refuses it as too short.
    std::string line = bytes.substr(0, bytes.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}
} // namespace

std::optional<std::string> AdminToken::readToken(const std::filesystem::path& file,
                                                 std::string& why) {
    const std::string name = file.string();
    // O_NONBLOCK: a FIFO named here must not hang the start.
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> token;
    // Asks about the open descriptor and not the path, so the file checked is the one read even if
    // the path is replaced meanwhile. All branches from here run on to the one close() below.
    if (fstat(fd, &info) != 0) {
        why = name + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = name + ": not a regular file";
    } else if ((info.st_mode & S_IRWXO) != 0) {
        // One "other" bit is enough to get here: mode 0640 passes, 0644 does not. The mask drops
        // the file type bits, so that the message shows 0644.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        why = name + ": other users may read the admin token (mode " + mode +
              "); make it readable by its owner only (chmod 600)";
    } else {
        std::string readWhy;
        token = firstLine(fd, readWhy);
        if (!token) {
            why = name + ": " + readWhy;
        } else if (token->size() < kMinLength) {
            why = name + ": the admin token is shorter than " + std::to_string(kMinLength) +
                  " characters";
            token.reset();
        } else {
            // '!' to '~' are the visible ASCII characters. Bytes of 0x80 and above fall outside
            // whether char is signed or not.
            for (const char c : *token)
                if (c < '!' || c > '~') {
                    why = name + ": the admin token may hold only visible ASCII characters "
                                 "(no blanks)";
                    token.reset();
                    // reset() has destroyed the string this loop runs over, so the loop must end
                    // here.
                    break;
                }
        }
    }
    close(fd);
    return token;
}

// The plain token lives only in this call; the object gets its digest.
std::optional<AdminToken> AdminToken::load(const std::filesystem::path& file, std::string& why) {
    const std::optional<std::string> token = readToken(file, why);
    if (!token) return std::nullopt;
    return AdminToken(sha256(*token));
}

bool AdminToken::matches(std::string_view presented) const {
    // Digests have the same length whatever was presented, so the comparison covers the same
    // number of bytes for a short guess as for a long one.
    const std::string digest = sha256(presented);
    return digest.size() == digest_.size() &&
           CRYPTO_memcmp(digest.data(), digest_.data(), digest.size()) == 0;
}
