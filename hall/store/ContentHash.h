// SPDX-License-Identifier: MIT
// SHA-256 through OpenSSL, in the forms the hall needs: the identity of an
// uploaded log in lower-case hex (two uploads of the same file are the same
// game), the hash of an inline block of the page for its
// Content-Security-Policy, and the raw digest (the admin token is compared
// by its digest).
//
// Called by the upload handler (HallServer), the page (HallPage) and the
// admin token (AdminToken).
#pragma once

#include <string>
#include <string_view>

// The 32 bytes of the digest.
std::string sha256(std::string_view bytes);

std::string contentHash(const std::string& bytes);

// The source expression a Content-Security-Policy uses to allow one inline
// block: 'sha256-' and the base64 of the SHA-256 of text, quoted.
std::string policyHash(const std::string& text);
