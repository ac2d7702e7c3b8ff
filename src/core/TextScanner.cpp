// SPDX-License-Identifier: MIT
#include "core/TextScanner.h"

#include "core/RegularFile.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>

// Loads a text file whole and parses integers from it by scanf's rules. scan walks the format and
// the text together, using skipSpace and readInt, and all three move the shared pos_ only forward.
// A failed scan leaves pos_ where matching stopped, so a second scan continues from there and does
// not start over.
bool TextScanner::readFile(const char* path, std::string& out, size_t maxBytes) {
    FILE* fp = openRegularFile(path);
    if (!fp) return false;
    std::string data;
    char chunk[4096];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, fp);
        if (n == 0) {
            ok = !std::ferror(fp);
            break;
        }
        // Tested before the append, so data never grows past maxBytes; a file of exactly that size
        // is accepted.
        if (data.size() + n > maxBytes) {
            ok = false;
            break;
        }
        data.append(chunk, n);
    }
    std::fclose(fp);
    if (ok) out = std::move(data);
    return ok;
}

void TextScanner::skipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

bool TextScanner::readInt(int width, int& value) {
    skipSpace();
    size_t p = pos_;
    // White space is already skipped and does not count towards the width, but a sign does: "%2d"
    // on "1234" reads 12 and leaves "34".
    size_t limit = width > 0 ? pos_ + static_cast<size_t>(width) : text_.size();
    if (limit > text_.size()) limit = text_.size();
    bool negative = false;
    if (p < limit && (text_[p] == '+' || text_[p] == '-')) {
        negative = text_[p] == '-';
        ++p;
    }
    size_t digitsStart = p;
    long long magnitude = 0;
    while (p < limit && std::isdigit(static_cast<unsigned char>(text_[p]))) {
        // Growth stops once the value is past 2147483648, so the long long cannot overflow; the
        // remaining digits are still consumed and the clamp below settles the result.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1)
            magnitude = magnitude * 10 + (text_[p] - '0');
        ++p;
    }
    if (p == digitsStart) {
        // scanf takes a sign as the start of a number and keeps it read when
        // no digit follows: the next read starts behind it.
        pos_ = p;
        return false;
    }
    long long v = negative ? -magnitude : magnitude;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = static_cast<int>(v);
    pos_ = p;
    return true;
}

int TextScanner::scan(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int stored = 0;
    bool ranOut = false;
    for (const char* f = format; *f;) {
        unsigned char fc = static_cast<unsigned char>(*f);
        if (std::isspace(fc)) {
            skipSpace();
            ++f;
            continue;
        }
        if (fc == '%' && f[1] != '%') {
            ++f;
            int width = 0;
            while (std::isdigit(static_cast<unsigned char>(*f))) width = width * 10 + (*f++ - '0');
            if (*f != 'd') break; // only %d conversions are supported
            ++f;
            int value = 0;
            skipSpace();
            // Tells an exhausted text from a mismatch: for "%d", an empty text returns -1 and "x"
            // returns 0.
            if (atEnd()) {
                ranOut = true;
                break;
            }
            if (!readInt(width, value)) break;
            *va_arg(args, int*) = value;
            ++stored;
            continue;
        }
        if (fc == '%') ++f; // "%%" matches one percent sign
        if (atEnd()) {
            ranOut = true;
            break;
        }
        if (text_[pos_] != *f) break;
        ++pos_;
        ++f;
    }
    va_end(args);
    return (ranOut && stored == 0) ? -1 : stored;
}
