// SPDX-License-Identifier: MIT
#include "http/ClientKey.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {
// Turns an address, given as text or as a socket address, into the string a client is counted
// under. Both clientKey() overloads end in the same two formatters, so one client gets the same
// key by either route. Text is parsed and printed again rather than returned as given, so
// different spellings of an IPv6 address also share a key.
std::string ipv4Text(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string ipv6Key(const in6_addr& address) {
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        in_addr v4{};
        std::memcpy(&v4, address.s6_addr + 12, sizeof v4);
        return ipv4Text(v4);
    }
    in6_addr network = address;
    // Clears the lower 64 bits, so 2001:db8:1:2:3:4:5:6 becomes "2001:db8:1:2::/64".
    std::memset(network.s6_addr + 8, 0, 8);
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &network, text, sizeof text);
    return std::string(text) + "/64";
}
} // namespace

std::string clientKey(const std::string& numericAddress) {
    in_addr v4{};
    if (inet_pton(AF_INET, numericAddress.c_str(), &v4) == 1) return ipv4Text(v4);
    in6_addr v6{};
    if (inet_pton(AF_INET6, numericAddress.c_str(), &v6) == 1) return ipv6Key(v6);
    return numericAddress;
}

std::string clientKey(const sockaddr* address, socklen_t length) {
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in)))
        return ipv4Text(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6)))
        return ipv6Key(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return "local";
}
