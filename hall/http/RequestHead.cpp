// SPDX-License-Identifier: MIT
#include "http/RequestHead.h"

std::size_t RequestHeadScanner::scan(std::string_view bytes) {
    while (scanned_ < bytes.size()) {
        const std::size_t newline = bytes.find('\n', scanned_);
        if (newline == std::string_view::npos) {
            scanned_ = bytes.size();
            return 0;
        }
        // The request line is never the blank line, even when it is empty.
        const bool blank = lineStart_ > 0 && newline == lineStart_ + 1 && bytes[lineStart_] == '\r';
        lineStart_ = scanned_ = newline + 1;
        if (blank) return newline + 1;
    }
    return 0;
}
