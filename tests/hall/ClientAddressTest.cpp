// SPDX-License-Identifier: MIT
// The proxy rule as a table: trusted, untrusted and spoofed peers, several
// hops, several header lines, IPv6 and its /64, IPv4-mapped addresses,
// entries with ports, malformed entries; and the --trusted-proxy values
// taken and refused, with what a range holds.
#include "http/ClientAddress.h"
#include "http/ClientKey.h"

#include <gtest/gtest.h>

namespace {
TEST(ClientAddressTest, TheClientIsTheRightmostEntryNoTrustedProxySent) {
    TrustedProxies proxies;
    for (const char* proxy : {"127.0.0.1", "::1", "10.0.0.0/8", "2001:db8:ffff::/48"})
        ASSERT_TRUE(proxies.add(proxy)) << proxy;
    const struct {
        const char* peer;
        std::vector<std::string> header;
        const char* key;
    } cases[] = {
        // The header counts only from a trusted proxy.
        {"198.51.100.4", {"203.0.113.9"}, "198.51.100.4"},
        {"127.0.0.1", {}, "127.0.0.1"},
        {"127.0.0.1", {"203.0.113.9"}, "203.0.113.9"},
        // What the client wrote itself stands left of what the proxy added.
        {"127.0.0.1", {"1.2.3.4, 203.0.113.9"}, "203.0.113.9"},
        {"127.0.0.1", {"127.0.0.1, 203.0.113.9"}, "203.0.113.9"},
        // Hops through trusted proxies are passed over; all trusted: the first.
        {"10.0.0.1", {"203.0.113.9, 10.0.0.2,10.1.2.3"}, "203.0.113.9"},
        {"10.0.0.1", {"10.0.0.3, 10.0.0.2"}, "10.0.0.3"},
        {"10.0.0.1", {"192.0.2.1, 203.0.113.9, 10.0.0.2"}, "203.0.113.9"},
        // Several header lines are one list, in order.
        {"127.0.0.1", {"198.51.100.7", "203.0.113.9, 10.0.0.2"}, "203.0.113.9"},
        {"127.0.0.1", {"203.0.113.9", "198.51.100.7"}, "198.51.100.7"},
        // IPv6 counts by its /64; peers and entries alike.
        {"::1", {"2001:db8:1:2:3:4:5:6"}, "2001:db8:1:2::/64"},
        {"2001:db8:ffff:1::9", {"2001:db8:1:2::a"}, "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", {"203.0.113.9"}, "2001:db8:1:2::/64"},
        // IPv4-mapped: the IPv4 address, as a peer and as an entry.
        {"::ffff:127.0.0.1", {"203.0.113.9"}, "203.0.113.9"},
        {"127.0.0.1", {"::ffff:203.0.113.9"}, "203.0.113.9"},
        {"::ffff:198.51.100.4", {"203.0.113.9"}, "198.51.100.4"},
        // Ports after an entry.
        {"127.0.0.1", {"203.0.113.9:5555"}, "203.0.113.9"},
        {"127.0.0.1", {"[2001:db8:1:2::1]:443"}, "2001:db8:1:2::/64"},
        {"127.0.0.1", {"[2001:db8:1:2::1]"}, "2001:db8:1:2::/64"},
        // Malformed entries on the way give the peer.
        {"127.0.0.1", {"203.0.113.9, unknown"}, "127.0.0.1"},
        {"127.0.0.1", {"203.0.113.9,"}, "127.0.0.1"},
        {"127.0.0.1", {""}, "127.0.0.1"},
        {"127.0.0.1", {"999.0.113.9"}, "127.0.0.1"},
        {"127.0.0.1", {"203.0.113.9:port"}, "127.0.0.1"},
        {"127.0.0.1", {"[203.0.113.9]"}, "127.0.0.1"},
        {"127.0.0.1", {"2001:db8::1]:443"}, "127.0.0.1"},
        {"127.0.0.1", {"203.0.113.9 10.0.0.2"}, "127.0.0.1"},
        // ... but not those left of the client, which are never read.
        {"127.0.0.1", {"garbage, 203.0.113.9"}, "203.0.113.9"},
    };
    for (const auto& c : cases) {
        std::string header;
        for (const std::string& line : c.header) header += "[" + line + "]";
        EXPECT_EQ(clientKey(clientAddress(c.peer, c.header, proxies)), c.key)
            << c.peer << " " << header;
    }
    // Without trusted proxies nobody's header counts.
    EXPECT_EQ(clientAddress("127.0.0.1", {"203.0.113.9"}, TrustedProxies{}), "127.0.0.1");
}

TEST(ClientAddressTest, TrustedProxiesAreAddressesOrRanges) {
    TrustedProxies proxies;
    for (const char* good : {"192.0.2.1", "198.51.100.0/24", "::1", "2001:db8::/32",
                             "203.0.113.0/0", "fe80::/10", "::ffff:192.0.2.128/25"})
        EXPECT_TRUE(proxies.add(good)) << good;
    for (const char* bad : {"", "localhost", "192.0.2.0/33", "::/129", "192.0.2.0/", "10.0.0.0/8/1",
                            "10.0.0.0/-1", "10.0.0.0/x", "[::1]", "192.0.2.1:80", "1.2.3"})
        EXPECT_FALSE(proxies.add(bad)) << bad;

    TrustedProxies ranges;
    ranges.add("10.0.0.0/8");
    ranges.add("2001:db8:ff00::/40");
    ranges.add("172.16.0.0/12");
    const struct {
        const char* address;
        bool inside;
    } cases[] = {
        {"10.0.0.0", true},          {"10.255.255.255", true},   {"11.0.0.0", false},
        {"9.255.255.255", false},    {"172.31.0.1", true},       {"172.32.0.1", false},
        {"::ffff:10.1.1.1", true},   {"2001:db8:ff00::1", true}, {"2001:db8:ffff::1", true},
        {"2001:db8:fe00::1", false}, {"::a00:1", false},         {"::1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranges.contains(*parseIpAddress(c.address)), c.inside) << c.address;
}
} // namespace
