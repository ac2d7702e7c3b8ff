// SPDX-License-Identifier: MIT
#include "http/ClientAddress.h"

#include "http/HeaderText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {
// Works out which address a request is attributed to, using one 16-byte form throughout. Text and
// socket addresses are converted to that form, with IPv4 placed behind the prefix below, and the
// proxy list holds bit prefixes over the same 128 bits. clientAddress() walks the forwarded
// entries from the right, parsing each and testing it against the list, and falls back to the
// peer's own text when an entry does not parse. add() has to fill the list first, since an empty
// one matches no peer.
constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool allDigits(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// An X-Forwarded-For entry: an address, "a.b.c.d:port", "[v6]" or "[v6]:port".
std::optional<IpAddress> parseEntry(std::string_view entry) {
    entry = trimmedSpaceAndTab(entry);
    if (!entry.empty() && entry.front() == '[') {
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = entry.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || !allDigits(rest.substr(1))))
            return std::nullopt;
        // In "[::1]:443" the bracket closes at index 4, so the 3 characters from index 1 are the
        // address.
        const std::optional<IpAddress> address = parseIpAddress(entry.substr(1, close - 1));
        if (address && address->isV4()) return std::nullopt; // brackets hold IPv6 only
        return address;
    }
    // An IPv6 address has at least two colons, so a single one can only separate an IPv4 address
    // from its port; with two or more the whole entry is parsed as an address.
    const std::size_t colon = entry.find(':');
    if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        // One colon: IPv4 with a port.
        if (!allDigits(entry.substr(colon + 1))) return std::nullopt;
        const std::optional<IpAddress> address = parseIpAddress(entry.substr(0, colon));
        if (!address || !address->isV4()) return std::nullopt;
        return address;
    }
    return parseIpAddress(entry);
}

std::string textOf(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.isV4())
        inet_ntop(AF_INET, address.bytes.data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
    return text;
}
} // namespace

bool IpAddress::isV4() const {
    return std::memcmp(bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

std::optional<IpAddress> parseIpAddress(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    // inet_pton needs a terminated string, which a view does not guarantee.
    const std::string copy(text);
    IpAddress address;
    in_addr v4{};
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        std::memcpy(address.bytes.data(), kMappedPrefix, sizeof kMappedPrefix);
        std::memcpy(address.bytes.data() + 12, &v4, 4);
        return address;
    }
    if (inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) return address;
    return std::nullopt;
}

std::optional<IpAddress> ipAddressOf(const sockaddr* address, socklen_t length) {
    // The length is checked before the cast so that a truncated address is never read past its
    // end.
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        IpAddress ip;
        std::memcpy(ip.bytes.data(), kMappedPrefix, sizeof kMappedPrefix);
        std::memcpy(ip.bytes.data() + 12, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr,
                    4);
        return ip;
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        IpAddress ip;
        std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr,
                    16);
        return ip;
    }
    return std::nullopt;
}

bool TrustedProxies::add(std::string_view text) {
    const std::size_t slash = text.find('/');
    const std::optional<IpAddress> base = parseIpAddress(text.substr(0, slash));
    if (!base) return false;
    int bits = 128;
    if (slash != std::string_view::npos) {
        const std::string_view count = text.substr(slash + 1);
        if (count.empty() || count.size() > 3 ||
            count.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        // At most three digits get here, so stoi can neither throw nor overflow.
        const int given = std::stoi(std::string(count));
        if (given > (base->isV4() ? 32 : 128)) return false;
        bits = base->isV4() ? 96 + given : given;
    }
    networks_.push_back({*base, bits});
    return true;
}

bool TrustedProxies::contains(const IpAddress& address) const {
    for (const Network& network : networks_) {
        const int whole = network.bits / 8, rest = network.bits % 8;
        if (std::memcmp(address.bytes.data(), network.base.bytes.data(), whole) != 0) continue;
        const unsigned char mask = static_cast<unsigned char>(0xff00 >> rest);
        // rest must be tested first: with 128 bits whole is 16, one past the last byte.
        if (rest == 0 || ((address.bytes[whole] ^ network.base.bytes[whole]) & mask) == 0)
            return true;
    }
    return false;
}

std::string clientAddress(const std::string& peer, const std::vector<std::string>& forwardedFor,
                          const TrustedProxies& proxies) {
    const std::optional<IpAddress> peerAddress = parseIpAddress(peer);
    if (forwardedFor.empty() || !peerAddress || !proxies.contains(*peerAddress)) return peer;
    std::string joined;
    for (const std::string& line : forwardedFor) joined += (joined.empty() ? "" : ",") + line;
    std::string_view rest = joined;
    std::optional<IpAddress> client;
    while (true) {
        const std::size_t comma = rest.rfind(',');
        const std::string_view entry =
            comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        client = parseEntry(entry);
        if (!client) return peer;
        if (!proxies.contains(*client) || comma == std::string_view::npos) break;
        rest = rest.substr(0, comma);
    }
    return textOf(*client);
}
