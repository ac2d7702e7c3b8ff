// SPDX-License-Identifier: MIT
// How long a request is, read from its head the way cpp-httplib reads it,
// so that the connection loop can take in a whole request (head and body)
// before a handler thread gets it, and hand over no byte more.
//
// A head has a body when it carries Content-Length (digits) or
// Transfer-Encoding: chunked; with neither it has none, whatever its method
// (a request ends with its head then). Header names match in any case, and
// a value is trimmed of spaces and tabs; an empty value counts as no header,
// as the library drops such a line. Heads whose length cannot be told
// (Content-Length not a number, two that differ, Content-Length beside
// Transfer-Encoding, another transfer coding) are refused by the loop.
//
// ChunkedBodyScanner finds the end of a chunked body arriving a piece at a
// time: size lines (hexadecimal, extensions after ';' ignored), each chunk's
// data and its CRLF, the last chunk "0" and the blank line after it. A
// trailer field there is malformed: the library reads none.
//
// Used by ConnectionLoop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct RequestFraming {
    enum class Kind { NoBody, Length, Chunked, Invalid, UnknownCoding };
    Kind kind = Kind::NoBody;
    std::uint64_t length = 0;    // Kind::Length
    bool expectContinue = false; // Expect: 100-continue
    std::string method;          // from the request line
    std::string path;            // the request target up to '?'
};

// head: the request line and headers with their blank line.
RequestFraming requestFraming(std::string_view head);

class ChunkedBodyScanner {
  public:
    enum class State { Incomplete, Complete, Invalid };
    // Scans body, the bytes after the head, which grew since the last call.
    // On Complete, end() is the offset just past the body.
    State scan(std::string_view body);
    std::size_t end() const { return end_; }

  private:
    enum class Part { SizeLine, Data, DataEnd, Trailer };
    Part part_ = Part::SizeLine;
    std::size_t at_ = 0;         // next byte to look at
    std::uint64_t dataLeft_ = 0; // of the chunk being read
    std::size_t end_ = 0;
};
