// SPDX-License-Identifier: MIT
#include "live/LiveToken.h"

#include "store/ContentHash.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

std::string newLiveToken() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("the random generator failed");
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        // The high half comes first, so byte 0x3a becomes "3a".
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    // A plain memset could be optimised away here, as bytes is not read again.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return token;
}

std::string liveTokenDigest(std::string_view token) {
    return contentHash(std::string(token));
}

bool liveTokenMatches(std::string_view presented, const std::string& digest) {
    const std::string found = liveTokenDigest(presented);
    // CRYPTO_memcmp reads the same count from both buffers, so the sizes must agree first. A
    // digest of another length is simply no match.
    return found.size() == digest.size() &&
           CRYPTO_memcmp(found.data(), digest.data(), found.size()) == 0;
}
