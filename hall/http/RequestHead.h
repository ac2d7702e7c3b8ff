// SPDX-License-Identifier: MIT
// Finds where an HTTP request head (request line and headers) ends in bytes
// that arrive a piece at a time, by the rule cpp-httplib's own parser reads
// it with: lines end at "\n"; the first line is the request line, whatever
// it holds; the head ends after the first later line that is exactly "\r\n".
// A line ending in a bare "\n" (without "\r") is no blank line to the
// library (it skips it as a broken header), so it ends nothing here either:
// were the two to disagree, the library would go on reading the socket for
// a head this scanner had declared complete.
//
// Used by ConnectionLoop, which reads every connection's head before a
// handler thread gets it.
#pragma once

#include <cstddef>
#include <string_view>

class RequestHeadScanner {
  public:
    // Scans bytes, the connection's buffer from the head's first byte on,
    // which grew since the last call (a new head: reset() first). The
    // offset just past the head's blank line, or 0 while it is incomplete.
    // Each byte is scanned once, however finely the head is split.
    std::size_t scan(std::string_view bytes);
    void reset() { *this = RequestHeadScanner{}; }

  private:
    std::size_t lineStart_ = 0; // the first byte of the line being read
    std::size_t scanned_ = 0;   // bytes already searched for "\n"
};
