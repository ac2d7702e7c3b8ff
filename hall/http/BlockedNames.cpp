// SPDX-License-Identifier: MIT
#include "http/BlockedNames.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {
// Far beyond any list of names: a larger file is refused, not read.
constexpr std::uintmax_t kMaxFileBytes = 8u << 20;

// The range from '\t' to '\r' also takes in the line feed, vertical tab and form feed. Bytes of
// multi-byte UTF-8 characters never match.
bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The result points into text, so the caller's string must outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}
} // namespace

// Case and compatibility forms fall together: "BOB", "bob" and a full-width "ＢＯＢ" all give "bob".
// The list and the names asked about must both go through here, or they would not compare equal.
// ICU owns the normalizer, so it is not deleted.
std::string foldName(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    const icu::UnicodeString folded = fold->normalize(text, status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
    std::string out;
    folded.toUTF8String(out);
    return out;
}

std::string BlockedNames::load(const std::filesystem::path& file) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Kept before the file is checked, so that reload can try the same path again after a
        // failed load.
        file_ = file;
    }
    std::error_code failure;
    if (!std::filesystem::is_regular_file(file, failure))
        return file.string() + ": " + (failure ? failure.message() : "not a regular file");
    if (std::filesystem::file_size(file, failure) > kMaxFileBytes)
        return file.string() + ": larger than 8 MiB, not a list of names";
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) return file.string() + ": cannot be read";

    // Built aside and without the lock, so blocks() need not wait for the reading and folding.
    // Until the swap at the end, a failure leaves the former list in force.
    auto names = std::make_shared<Names>();
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // The trim also removes the '\r' of a "\r\n" line end. When no '\n' is left, end is npos
        // and the rest is the last name.
        const std::string_view name = trimmed(rest.substr(0, end));
        if (!name.empty()) names->insert(foldName(name));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // Only the pointer changes; a blocks() call still using the former list keeps it alive through
    // its own shared_ptr.
    names_ = std::move(names);
    return "";
}

std::string BlockedNames::reload() {
    std::filesystem::path file;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Copied so that the lock is released before load, which takes the same non-recursive
        // mutex.
        file = file_;
    }
    if (file.empty()) return "";
    return load(file);
}

bool BlockedNames::blocks(std::string_view name) const {
    std::shared_ptr<const Names> names;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        names = names_;
    }
    // Trimmed and folded like the lines of the file. Testing for an empty list first spares the
    // folding when nothing is blocked.
    return !names->empty() && names->count(foldName(trimmed(name))) > 0;
}

std::size_t BlockedNames::size() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return names_->size();
}
