// SPDX-License-Identifier: MIT
#include "core/TextScanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// What the C library's fscanf makes of a text: its result, the three values
// (or the sentinel where nothing was stored) and how far it read.
struct ScanOutcome {
    int result;
    int values[3];
    long consumed;
};

constexpr int kUntouched = -777;

ScanOutcome libraryScan(const std::string& text, const char* format) {
    ScanOutcome out{0, {kUntouched, kUntouched, kUntouched}, 0};
    // fmemopen keeps the read position, which sscanf would not tell.
    std::string buffer = text;
    FILE* fp = fmemopen(buffer.data(), buffer.size(), "r");
    if (!fp) return {-999, {}, -1};
    out.result = std::fscanf(fp, format, &out.values[0], &out.values[1], &out.values[2]);
    out.consumed = std::ftell(fp);
    std::fclose(fp);
    return out;
}

ScanOutcome scannerScan(const std::string& text, const char* format) {
    ScanOutcome out{0, {kUntouched, kUntouched, kUntouched}, 0};
    TextScanner in(text);
    out.result = in.scan(format, &out.values[0], &out.values[1], &out.values[2]);
    out.consumed = static_cast<long>(in.position());
    return out;
}
} // namespace

// Signs with and without digits behind them, read by the scanner and by the C
// library: a sign is taken as the start of a number and stays read when no
// digit follows, so the next read starts behind it.
TEST(TextScanner, SignsAreReadAsScanfReadsThem) {
    struct Case {
        const char* text;
        const char* format;
    } cases[] = {
        {"-", "%d"},
        {"+", "%d"},
        {"  -", "%d"},
        {"- 5", "%d"},
        {"+ 5", "%d"},
        {"-\n7", "%d"},
        {"-x", "%d"},
        {"--5", "%d"},
        {"+5", "%d"},
        {"-0", "%d"},
        {"+0 ", "%d"},
        {"-12,", "%d"},
        {"-5", "%1d"},
        {"-52", "%2d"},
        {"5, 26, -\n1, 26, 1\n", "%d, %d, %d\n"},
        {"5, 26, + 1", "%d, %d, %d"},
        {"5 - 3", "%d - %d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with \"" << c.format << '"');
        ScanOutcome expected = libraryScan(c.text, c.format);
        ScanOutcome got = scannerScan(c.text, c.format);
        EXPECT_EQ(got.result, expected.result);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(got.values[i], expected.values[i]) << "value " << i;
        EXPECT_EQ(got.consumed, expected.consumed);
    }
}
