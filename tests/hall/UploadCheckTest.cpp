// SPDX-License-Identifier: MIT
// The upload's own checks: the rules for a player's name (a table of names
// that pass, with what they become, and of names that do not), the sliding
// minute of the rate limit.
#include "http/RateLimiter.h"
#include "http/UploadCheck.h"

#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

namespace {
TEST(PlayerNameTest, PrintableNamesOfOneTo24CharactersPassTrimmed) {
    const struct {
        const char* raw;
        const char* clean;
    } cases[] = {
        {"ann", "ann"},
        {"  \t ann lee \r\n", "ann lee"},
        {"<b>&amp;'\"</b>", "<b>&amp;'\"</b>"},
        {"'; DROP TABLE replays;--", "'; DROP TABLE replays;--"},
        {"Zo\xc3\xab", "Zo\xc3\xab"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
        {"123456789012345678901234", "123456789012345678901234"},
        // 24 characters of two bytes each.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9",
         nullptr},
    };
    for (const auto& c : cases) {
        std::string reason;
        const std::optional<std::string> name = cleanPlayerName(c.raw, reason);
        ASSERT_TRUE(name.has_value()) << c.raw << ": " << reason;
        EXPECT_EQ(*name, c.clean ? c.clean : c.raw);
    }
}

TEST(PlayerNameTest, EmptyLongControlInvisibleAndMalformedNamesAreRefused) {
    const std::string cases[] = {
        "",
        " \t\r\n ",
        "1234567890123456789012345",
        std::string("a\0b", 3),
        "tab\tinside",
        "bell\x07",
        "del\x7f",
        "c1\xc2\x85",
        "rtl\xe2\x80\xaeoverride",
        "zero\xe2\x80\x8bwidth",
        "bom\xef\xbb\xbf",
        "\xff\xfe",
        "\xc0\xaf",         // overlong '/'
        "\xed\xa0\x80",     // a surrogate
        "\xf4\x90\x80\x80", // beyond U+10FFFF
        "cut\xe6\x97",      // a sequence cut short
        "\xe2\x80\xae",
    };
    for (const std::string& raw : cases) {
        std::string reason;
        EXPECT_FALSE(cleanPlayerName(raw, reason).has_value()) << raw;
        EXPECT_FALSE(reason.empty());
    }
}

TEST(UploadCheckTest, MissingFieldsEmptyAndOversizedLogsAreRefusedWithTheirStatus) {
    ensureHeadlessAllegro();
    resetSettings();
    const std::string aLog = "not even a log";
    EXPECT_EQ(checkUpload(std::nullopt, aLog).status, 400);
    EXPECT_EQ(checkUpload("ann", std::nullopt).status, 400);
    EXPECT_EQ(checkUpload("ann", std::string()).status, 400);
    EXPECT_EQ(checkUpload("ann", std::string(kMaxLogBytes + 1, 'a')).status, 413);
    const UploadCheck damaged = checkUpload(" ann ", aLog);
    EXPECT_EQ(damaged.status, 400);
    EXPECT_NE(damaged.error.find("damaged log"), std::string::npos) << damaged.error;
}

TEST(RateLimiterTest, AnAddressGetsItsUploadsPerSlidingMinute) {
    RateLimiter limiter(3);
    EXPECT_TRUE(limiter.allow("a", 0));
    EXPECT_TRUE(limiter.allow("a", 10'000));
    EXPECT_TRUE(limiter.allow("a", 20'000));
    EXPECT_FALSE(limiter.allow("a", 30'000));
    EXPECT_TRUE(limiter.allow("b", 30'000)); // another address has its own minute
    EXPECT_FALSE(limiter.allow("a", 59'999));
    EXPECT_TRUE(limiter.allow("a", 60'000)); // the first upload has left the minute
    EXPECT_FALSE(limiter.allow("a", 60'001));
    EXPECT_TRUE(limiter.allow("a", 200'000));
}
} // namespace
