// SPDX-License-Identifier: MIT
#include "http/UploadCheck.h"

#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Judges an upload before it is stored. checkUpload first has cleanPlayerName trim the name, then
// decode and vet it one code point at a time; only a log that is present, not empty and within the
// size limit goes on to checkLogWithGameLoader, which hands it to inspectReplayLog as an in-memory
// file. The first check that fails ends the run and supplies the status and reason. Loader runs
// take turns behind one mutex.
bool isSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Decodes the UTF-8 sequence at text[at], advancing at; false for anything
// malformed (overlong forms, surrogates, beyond U+10FFFF, cut short).
bool nextCodePoint(const std::string& text, std::size_t& at, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int extra = 0;
    // least is the smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, so
    // the range test at the end refuses it as overlong.
    char32_t value = 0, least = 0;
    if (lead < 0x80) {
        out = lead;
        ++at;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, least = 0x10000;
    } else {
        return false;
    }
    // The lead byte counts among the bytes left: E2 82 at the end of the text leaves 2 with extra
    // at 2, so it is cut short. This also keeps the reads below inside the text.
    if (text.size() - at <= static_cast<std::size_t>(extra)) return false;
    for (int i = 1; i <= extra; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    at += extra + 1;
    out = value;
    return true;
}

// Control characters, and the invisible format characters that would let a
// name hide, reorder or break the text around it on the page.
bool isPrintable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0xAD || c == 0x061C || c == 0x180E || c == 0xFEFF) return false;
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return false;
    if (c >= 0x2060 && c <= 0x206F) return false;
    // The mask catches the last two code points of every plane, such as U+1FFFE.
    if ((c >= 0xFFF0 && c <= 0xFFFF) || (c & 0xFFFE) == 0xFFFE) return false;
    if (c >= 0xE0000 && c <= 0xE007F) return false; // tag characters
    return true;
}

// The loader sets the game's settings and reseeds its random streams.
std::mutex& loaderLock() {
    static std::mutex lock;
    return lock;
}
} // namespace

std::optional<std::string> cleanPlayerName(const std::string& raw, std::string& reason) {
    std::size_t begin = 0, end = raw.size();
    while (begin < end && isSpace(static_cast<unsigned char>(raw[begin]))) ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(raw[end - 1]))) --end;
    const std::string name = raw.substr(begin, end - begin);
    if (name.empty()) {
        reason = "a name is required";
        return std::nullopt;
    }
    std::size_t characters = 0;
    // Counts code points, not bytes, so a two-byte letter is one character. nextCodePoint moves at
    // forward, and a failure returns at once, so the loop ends.
    for (std::size_t at = 0; at < name.size(); ++characters) {
        char32_t c = 0;
        if (!nextCodePoint(name, at, c)) {
            reason = "the name is not valid UTF-8";
            return std::nullopt;
        }
        if (!isPrintable(c)) {
            reason = "the name may hold only printable characters";
            return std::nullopt;
        }
    }
    if (characters > kMaxNameCharacters) {
        reason = "the name is longer than 24 characters";
        return std::nullopt;
    }
    return name;
}

LogCheck checkLogWithGameLoader(const std::string& bytes) {
    // An anonymous in-memory file: the loader takes a path, and nothing of an
    // upload that may be refused touches the disk.
    const int fd = memfd_create("qbhall-upload", MFD_CLOEXEC);
    if (fd < 0) return {"the server could not hold the log for checking"};
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than asked, so each round goes on from what is already
        // written.
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            close(fd);
            return {"the server could not hold the log for checking"};
        }
        written += static_cast<std::size_t>(n);
    }
    // Opening this path gives the loader its own file position at 0, so fd needs no rewind. fd
    // must stay open until the loader is done, since the path names it.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    LogCheck check;
    {
        std::lock_guard<std::mutex> hold(loaderLock());
        check = inspectReplayLog(path);
    }
    close(fd);
    return check;
}

UploadCheck checkUpload(const std::optional<std::string>& name,
                        const std::optional<std::string>& log) {
    UploadCheck check;
    if (!name) return {400, "a name is required", ""};
    std::string reason;
    const std::optional<std::string> clean = cleanPlayerName(*name, reason);
    if (!clean) return {400, reason, ""};
    // Set before the log is looked at, so that every later refusal can still carry the cleaned
    // name.
    check.name = *clean;
    if (!log) return {400, "a log file is required", check.name};
    if (log->size() > kMaxLogBytes) return {413, "the log is larger than 2 MiB", check.name};
    if (log->empty()) return {400, "the log file is empty", check.name};
    const LogCheck loaded = checkLogWithGameLoader(*log);
    if (!loaded.reason.empty()) return {400, loaded.reason, check.name};
    check.eventFrames = loaded.eventFrames;
    return check;
}
