// SPDX-License-Identifier: MIT
// Who a request comes from. Directly, the TCP peer. Behind a reverse proxy
// every request comes from the proxy, so for a peer among the trusted
// proxies (--trusted-proxy, addresses or CIDR ranges) the client is taken
// from X-Forwarded-For: all its header lines joined in order, then the
// rightmost entry that is not itself a trusted proxy (entries to its left
// were sent by the client and may be anything). Every entry up to that one
// must be an IP address (a port after it is allowed, "[v6]:port" too); a
// malformed one gives the TCP peer, as does a header from any other peer.
// When every entry is a trusted proxy, the leftmost is the client.
//
// Limits and budgets then count a client by its key (ClientKey.h: an IPv4
// address, or an IPv6 address's /64). An IPv4-mapped IPv6 address
// (::ffff:a.b.c.d, as a dual-stack socket reports IPv4 peers) is the IPv4
// address it carries for the proxy rule too.
//
// Used by the HTTP handlers (HallServer), the connection limits
// (ConnectionLoop: a trusted proxy is no client of its own) and the command
// line (HallOptions).
#pragma once

#include <sys/socket.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An IPv4 address is kept as its IPv4-mapped IPv6 form, so one comparison
// serves both families.
struct IpAddress {
    std::array<unsigned char, 16> bytes{};
    bool isV4() const;
};

// "203.0.113.7", "2001:db8::1", "::ffff:203.0.113.7"; nothing for anything else.
std::optional<IpAddress> parseIpAddress(std::string_view text);
// A socket's IPv4 or IPv6 address; nothing for another family.
std::optional<IpAddress> ipAddressOf(const sockaddr* address, socklen_t length);

class TrustedProxies {
  public:
    // Adds "ADDR" or "ADDR/BITS" (IPv4 up to /32, IPv6 up to /128); false
    // for anything else.
    bool add(std::string_view text);
    bool contains(const IpAddress& address) const;
    bool empty() const { return networks_.empty(); }

  private:
    struct Network {
        IpAddress base;
        int bits = 128; // of the 128-bit form
    };
    std::vector<Network> networks_;
};

// The client's address as text: peer, or the one X-Forwarded-For names
// when peer is a trusted proxy. forwardedFor holds the header's lines.
std::string clientAddress(const std::string& peer, const std::vector<std::string>& forwardedFor,
                          const TrustedProxies& proxies);
