// SPDX-License-Identifier: MIT
#include "http/RequestFraming.h"

#include "http/HeaderText.h"

#include <optional>

namespace {
// Works out from a request's head whether a body follows and how its end is told, then follows a
// chunked body to its end. requestFraming makes one pass over the head, remembers the length and
// coding headers it meets, and picks the kind only after the last line, since the two headers may
// come in either order. ChunkedBodyScanner is a small state machine over a growing buffer: its
// offset and the part it is in survive between calls, so each call must pass the same body from
// its first byte.
constexpr std::size_t kMaxSizeLine = 1024;

// Only name is lowered, so wanted must be given in lower case.
bool sameName(std::string_view name, std::string_view wanted) {
    return asciiLower(name) == wanted;
}
} // namespace

RequestFraming requestFraming(std::string_view head) {
    RequestFraming framing;
    std::size_t lineEnd = head.find('\n');
    const std::string_view requestLine = trimmedSpaceAndTab(head.substr(0, lineEnd));
    const std::size_t space = requestLine.find(' ');
    framing.method = std::string(requestLine.substr(0, space));
    // A request line without a space becomes the method as a whole and leaves the path empty.
    if (space != std::string_view::npos) {
        std::string_view target = requestLine.substr(space + 1);
        target = target.substr(0, target.find(' '));
        framing.path = std::string(target.substr(0, target.find('?')));
    }
    std::optional<std::string_view> length, coding;
    bool lengthsDiffer = false;
    while (lineEnd != std::string_view::npos && lineEnd + 1 < head.size()) {
        const std::size_t start = lineEnd + 1;
        lineEnd = head.find('\n', start);
        std::string_view line = head.substr(start, lineEnd - start);
        // The library skips a line without its CR, and so the header in it.
        if (line.empty() || line.back() != '\r') continue;
        line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmedSpaceAndTab(line.substr(colon + 1));
        if (value.empty()) continue;
        if (sameName(name, "content-length")) {
            // The first length is kept and later ones are compared with it as text, so 5 and 5
            // agree but 5 and 05 differ.
            if (length && *length != value) lengthsDiffer = true;
            if (!length) length = value;
        } else if (sameName(name, "transfer-encoding")) {
            if (!coding) coding = value;
        } else if (sameName(name, "expect")) {
            framing.expectContinue = value == "100-continue";
        }
    }
    if (coding) {
        if (length)
            framing.kind = RequestFraming::Kind::Invalid;
        else if (asciiLower(*coding) == "chunked")
            framing.kind = RequestFraming::Kind::Chunked;
        else
            framing.kind = RequestFraming::Kind::UnknownCoding;
        return framing;
    }
    if (!length) return framing;
    // Fifteen digits stay far below the 64-bit limit, so stoull below can neither overflow nor
    // meet a character it cannot read.
    const bool digits =
        length->size() <= 15 && length->find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits || lengthsDiffer) {
        framing.kind = RequestFraming::Kind::Invalid;
        return framing;
    }
    framing.length = std::stoull(std::string(*length));
    framing.kind =
        framing.length == 0 ? RequestFraming::Kind::NoBody : RequestFraming::Kind::Length;
    return framing;
}

ChunkedBodyScanner::State ChunkedBodyScanner::scan(std::string_view body) {
    while (at_ < body.size()) {
        if (part_ == Part::Data) {
            // A chunk may arrive in pieces: with 10 bytes due and 4 in the buffer, 4 are skipped,
            // dataLeft_ stays at 6 and the next call goes on from there.
            const std::uint64_t take = std::min<std::uint64_t>(dataLeft_, body.size() - at_);
            at_ += static_cast<std::size_t>(take);
            dataLeft_ -= take;
            if (dataLeft_ == 0) part_ = Part::DataEnd;
            continue;
        }
        // Every other part is a line.
        const std::size_t newline = body.find('\n', at_);
        // at_ stays at the start of the unfinished line, so the next call sees that line whole;
        // the bound stops a line that never ends from being waited for.
        if (newline == std::string_view::npos)
            return body.size() - at_ > kMaxSizeLine ? State::Invalid : State::Incomplete;
        const std::string_view line = body.substr(at_, newline + 1 - at_);
        at_ = newline + 1;
        const bool blank = line == "\r\n";
        switch (part_) {
        case Part::SizeLine: {
            std::uint64_t size = 0;
            std::size_t digits = 0;
            for (const char c : line) {
                const int value = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (value < 0) break;
                if (++digits > 15) return State::Invalid;
                size = size * 16 + static_cast<std::uint64_t>(value);
            }
            if (digits == 0) return State::Invalid;
            if (size == 0) {
                part_ = Part::Trailer;
            } else {
                dataLeft_ = size;
                part_ = Part::Data;
            }
            break;
        }
        case Part::DataEnd:
            if (!blank) return State::Invalid;
            part_ = Part::SizeLine;
            break;
        case Part::Trailer:
            // The library takes no trailer fields: the blank line must follow.
            if (!blank) return State::Invalid;
            // Bytes may follow the body in the buffer; they are left unread, and end_ marks where
            // they begin.
            end_ = at_;
            return State::Complete;
        case Part::Data:
            break;
        }
    }
    return State::Incomplete;
}
