// SPDX-License-Identifier: MIT
// The player names a hall refuses (--blocked-names FILE): one name a line,
// blank lines skipped, blanks around a name ignored as the upload ignores
// them. A name matches when it is the same after Unicode NFKC case folding
// (ICU's NFKC_Casefold), so "ADMIN", "ａｄｍｉｎ" (full width) and "admin"
// are one name, as are the ligature "ﬁ" and "fi". The whole name is
// compared, not a part of it.
//
// reload() reads the same file again (qbhall does on SIGHUP); a file that
// cannot be read then leaves the list in force. Thread safe: uploads check
// names while a reload swaps the list.
//
// Owned by qbhall's main, checked by the upload handler (HallServer).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

// NFKC_Casefold of UTF-8 text; a malformed sequence becomes U+FFFD.
std::string foldName(std::string_view utf8);

class BlockedNames {
  public:
    // Reads file and keeps its names; empty on success, else why (and the
    // names in force stay).
    std::string load(const std::filesystem::path& file);
    // Reads the file of the last load again.
    std::string reload();

    bool blocks(std::string_view name) const;
    std::size_t size() const;

  private:
    using Names = std::unordered_set<std::string>;
    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::shared_ptr<const Names> names_ = std::make_shared<Names>();
};
