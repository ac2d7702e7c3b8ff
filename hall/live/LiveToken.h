// SPDX-License-Identifier: MIT
// A live game's write token: 32 random bytes from OpenSSL's generator as 64
// hex digits, handed to the player's page once, in the answer that starts
// the game. The hall keeps only its SHA-256 and compares a presented token
// by its digest in constant time (CRYPTO_memcmp), as the admin token is
// compared; no page, log line or error holds a token.
//
// Used by the live API (LiveApi).
#pragma once

#include <string>
#include <string_view>

// A fresh token; throws std::runtime_error when the generator fails.
std::string newLiveToken();
// The digest the store keeps.
std::string liveTokenDigest(std::string_view token);
// Whether presented is the token of digest; the time taken does not depend on it.
bool liveTokenMatches(std::string_view presented, const std::string& digest);
