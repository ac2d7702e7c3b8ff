// SPDX-License-Identifier: MIT
#include "store/ContentHash.h"

#include <openssl/evp.h>

#include <stdexcept>

// Hashes bytes in one OpenSSL call; contentHash spells the raw digest out in hex, high half of
// each byte first.
std::string sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string contentHash(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : sha256(bytes)) {
        // Where char is signed, a byte such as 0xAB would give a negative index without the cast.
        hex += kHex[static_cast<unsigned char>(byte) >> 4];
        hex += kHex[static_cast<unsigned char>(byte) & 15];
    }
    return hex;
}
