// SPDX-License-Identifier: MIT
// The key under which the hall counts a client: its IPv4 address, or the /64
// network of its IPv6 address ("2001:db8:1:2::/64"), since one IPv6 host is
// usually handed a whole /64 and could otherwise take a fresh address for
// every request. An IPv4 address seen through an IPv6 socket (::ffff:a.b.c.d)
// is keyed as the IPv4 address it is.
//
// Called by the rate limit of uploads (RateLimiter, from the request's text
// address) and by the connection limits of the HTTP server (ConnectionLoop,
// from the accepted socket's peer address), so both count a client alike.
#pragma once

#include <sys/socket.h>

#include <string>

// Text that is no IP address comes back unchanged.
std::string clientKey(const std::string& numericAddress);

// An address of another family than IPv4 or IPv6 (a Unix socket) is "local".
std::string clientKey(const sockaddr* address, socklen_t length);
