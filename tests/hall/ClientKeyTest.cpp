// SPDX-License-Identifier: MIT
// The key a client is counted under, by the upload rate limit and by the
// connection limits alike: an IPv4 address as it is (also when it comes
// through an IPv6 socket), an IPv6 address by its /64, from text and from a
// socket address; and the rate limit counting a whole /64 as one client.
#include "http/ClientKey.h"
#include "http/RateLimiter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {
TEST(ClientKeyTest, Ipv4AsItIsIpv6ByItsSlash64) {
    const struct {
        const char* address;
        const char* key;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::9", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"no address", "no address"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clientKey(c.address), c.key) << c.address;
        in6_addr v6{};
        if (inet_pton(AF_INET6, c.address, &v6) != 1) continue;
        sockaddr_in6 socket{};
        socket.sin6_family = AF_INET6;
        socket.sin6_addr = v6;
        EXPECT_EQ(clientKey(reinterpret_cast<const sockaddr*>(&socket), sizeof socket), c.key)
            << c.address;
    }
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &v4.sin_addr);
    EXPECT_EQ(clientKey(reinterpret_cast<const sockaddr*>(&v4), sizeof v4), "127.0.0.2");
}

TEST(ClientKeyTest, TheRateLimitCountsOneSlash64AsOneClient) {
    RateLimiter limiter(2);
    EXPECT_TRUE(limiter.allow("2001:db8::1", 0));
    EXPECT_TRUE(limiter.allow("2001:db8::2", 1));
    EXPECT_FALSE(limiter.allow("2001:db8::3", 2));
    EXPECT_TRUE(limiter.allow("2001:db8:0:1::1", 3));
    EXPECT_TRUE(limiter.allow("::ffff:192.0.2.1", 4));
    EXPECT_TRUE(limiter.allow("192.0.2.1", 5));
    EXPECT_FALSE(limiter.allow("192.0.2.1", 6));
}
} // namespace
