// SPDX-License-Identifier: MIT
#include "store/ContentHash.h"

#include <openssl/evp.h>

#include <stdexcept>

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
        hex += kHex[static_cast<unsigned char>(byte) >> 4];
        hex += kHex[static_cast<unsigned char>(byte) & 15];
    }
    return hex;
}

std::string policyHash(const std::string& text) {
    const std::string digest = sha256(text);
    unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int size = EVP_EncodeBlock(base64, reinterpret_cast<const unsigned char*>(digest.data()),
                                     static_cast<int>(digest.size()));
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64), size) + "'";
}
