// SPDX-License-Identifier: MIT
#include "store/BackupFiles.h"

#include "page/TimeText.h"

#include <algorithm>
#include <tuple>

namespace fs = std::filesystem;

namespace {
// Builds, recognises and rotates backup file names. nextBackupName writes the format that
// parseCopyName reads back, so the two must change together. backupCopies and pruneBackups act
// only on names that parse for the given stem, which leaves other files in the folder alone. No
// state is kept between calls: the folder is listed afresh, and one that cannot be opened counts
// as empty.
constexpr const char* kPartSuffix = ".part";

struct CopyName {
    long long date = 0, time = 0, counter = 0;
};

// Reads "STEM-backup-YYYYMMDD-HHMMSS-N.db"; false for any other name.
bool parseCopyName(const std::string& name, const std::string& stem, CopyName& out) {
    const std::string head = stem + "-backup-";
    if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return false;
    const std::string rest = name.substr(head.size());
    // YYYYMMDD-HHMMSS-N.db: 8 + 1 + 6 + 1 digits at least, then ".db".
    if (rest.size() < 19 || rest.compare(rest.size() - 3, 3, ".db") != 0) return false;
    const std::string digits = rest.substr(0, rest.size() - 3);
    // The size check leaves at least 16 characters here, so both indexes exist. With exactly 16
    // the counter field is empty, and the loop below rejects it.
    if (digits[8] != '-' || digits[15] != '-') return false;
    const std::string fields[] = {digits.substr(0, 8), digits.substr(9, 6), digits.substr(16)};
    // Twelve digits at most keep std::stoll within long long, so a file with an overlong counter
    // is refused instead of throwing.
    for (const std::string& field : fields)
        if (field.empty() || field.size() > 12 ||
            field.find_first_not_of("0123456789") != std::string::npos)
            return false;
    out = {std::stoll(fields[0]), std::stoll(fields[1]), std::stoll(fields[2])};
    return true;
}

} // namespace

fs::path nextBackupName(const fs::path& folder, const std::string& stem, long long nowMs) {
    const std::string stamp = compactUtc(nowMs);
    for (long long counter = 1;; ++counter) {
        const fs::path candidate =
            folder / (stem + "-backup-" + stamp + "-" + std::to_string(counter) + ".db");
        std::error_code failure;
        // symlink_status does not follow links, so a dangling link still counts as a taken name.
        if (!fs::exists(fs::symlink_status(candidate, failure)) &&
            !fs::exists(fs::symlink_status(candidate.string() + kPartSuffix, failure)))
            return candidate;
    }
}

std::vector<fs::path> backupCopies(const fs::path& folder, const std::string& stem) {
    std::vector<std::pair<CopyName, fs::path>> found;
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        CopyName name;
        if (entry.is_regular_file(failure) &&
            parseCopyName(entry.path().filename().string(), stem, name))
            found.emplace_back(name, entry.path());
    }
    // Directory order is unspecified. Comparing numbers puts counter 10 after 9, where comparing
    // the names as text would put it before.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.date, a.first.time, a.first.counter) <
               std::tie(b.first.date, b.first.time, b.first.counter);
    });
    std::vector<fs::path> copies;
    for (auto& [name, path] : found) copies.push_back(std::move(path));
    return copies;
}

std::vector<fs::path> pruneBackups(const fs::path& folder, const std::string& stem,
                                   long long kept) {
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        // A copy being written, and SQLite's journal beside it ("....db.part-journal").
        const std::string name = entry.path().filename().string();
        // Cutting right after ".db" drops ".part" and whatever follows, so a journal's name parses
        // like its copy's. An unfinished copy of this stem is removed whatever its age, so no
        // backup may be running during this call.
        const std::size_t part = name.rfind(std::string(".db") + kPartSuffix);
        CopyName parsed;
        if (part != std::string::npos && parseCopyName(name.substr(0, part + 3), stem, parsed))
            fs::remove(entry.path(), failure);
    }
    std::vector<fs::path> removed;
    std::vector<fs::path> copies = backupCopies(folder, stem);
    if (kept <= 0 || static_cast<long long>(copies.size()) <= kept) return removed;
    // The list is oldest first, so shortening it spares the newest: with 5 copies and kept 2, the
    // first 3 stay listed for removal.
    copies.resize(copies.size() - static_cast<std::size_t>(kept));
    for (const fs::path& copy : copies)
        if (fs::remove(copy, failure)) removed.push_back(copy);
    return removed;
}
