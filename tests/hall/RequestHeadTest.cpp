// SPDX-License-Identifier: MIT
// Where the connection loop sees a request head end: it must agree with
// cpp-httplib's parser, whatever pieces the head arrives in, or a handler
// thread would wait on the socket for the rest of a head (or parse half of
// one). Bytes after the head (a body, a pipelined request) are not part of it.
#include "http/RequestHead.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Feeds text in pieces of `step` bytes: the end found, and at which length.
std::size_t endWhenFedBy(const std::string& text, std::size_t step, std::size_t& fedWhenFound) {
    RequestHeadScanner scanner;
    for (std::size_t fed = std::min(step, text.size());; fed = std::min(fed + step, text.size())) {
        if (const std::size_t end = scanner.scan(std::string_view(text).substr(0, fed))) {
            fedWhenFound = fed;
            return end;
        }
        if (fed == text.size()) return 0;
    }
}

TEST(RequestHeadTest, TheHeadEndsAtTheFirstBlankLineWhateverThePieces) {
    const struct {
        const char* text;
        std::size_t end; // 0: incomplete
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 27},
        {"GET / HTTP/1.1\r\n\r\n", 18},
        // A body or a pipelined request after the head is not part of it.
        {"POST /e HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET / HTTP/1.1\r\n\r\n", 39},
        {"GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", 19},
        // Lines ending in a bare "\n" are skipped by the library, not blank.
        {"GET / HTTP/1.1\n\n", 0},
        {"GET / HTTP/1.1\nHost: x\n\n\r\n", 26},
        // The request line is never the blank line, even when empty.
        {"\r\n\r\n", 4},
        {"\r\n", 0},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r", 0},
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 26},
    };
    for (const auto& c : cases) {
        for (std::size_t step : {1u, 2u, 7u, 1000u}) {
            std::size_t fedWhenFound = 0;
            const std::string text = c.text;
            EXPECT_EQ(endWhenFedBy(text, step, fedWhenFound), c.end) << text << " by " << step;
            // Found as soon as the head's last byte arrived, not later.
            if (c.end != 0) {
                EXPECT_LT(fedWhenFound - c.end, step) << text << " by " << step;
            }
        }
    }
}

TEST(RequestHeadTest, ResetStartsANewHead) {
    RequestHeadScanner scanner;
    const std::string first = "GET /a HTTP/1.1\r\n\r\n";
    ASSERT_EQ(scanner.scan(first), first.size());
    scanner.reset();
    const std::string next = "GET /b HTTP/1.1\r\nHost: x\r\n";
    EXPECT_EQ(scanner.scan(next), 0u);
    EXPECT_EQ(scanner.scan(next + "\r\n"), next.size() + 2);
}
} // namespace
