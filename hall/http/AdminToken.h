// SPDX-License-Identifier: MIT
// The operator's token for the admin API, read once at start-up from the
// file --admin-token-file names: the file's first line without its line end
// ("\n" or "\r\n"), at least 32 visible ASCII characters. The file must be a
// regular file that others may not use at all (none of its "other"
// permission bits set); systemd's credentials (root-owned, mode 0400, an ACL
// for the service's user) pass. Only the token's SHA-256 is kept, and a
// presented token is compared by its digest in constant time
// (CRYPTO_memcmp), so neither its length nor its first differing byte shows
// in the time of an answer; the token is never printed or logged.
//
// Loaded by qbhall's main and the admin client (AdminClient), checked by the
// admin API (AdminApi).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class AdminToken {
  public:
    static constexpr std::size_t kMinLength = 32;

    // The token of file, or nothing with why in `why` (the path first).
    static std::optional<AdminToken> load(const std::filesystem::path& file, std::string& why);
    // The token itself, for the admin client to send: read with the same rules.
    static std::optional<std::string> readToken(const std::filesystem::path& file,
                                                std::string& why);

    // Whether presented is the token; the time taken does not depend on it.
    bool matches(std::string_view presented) const;

  private:
    explicit AdminToken(std::string digest) : digest_(std::move(digest)) {}
    std::string digest_;
};
