// SPDX-License-Identifier: MIT
// SHA-256 through OpenSSL, in the two forms the hall needs: the identity of
// an uploaded log in lower-case hex (two uploads of the same file are the
// same game), and the hash of an inline block of the page for its
// Content-Security-Policy.
//
// Called by the upload handler (HallServer) and the page (HallPage).
#pragma once

#include <string>

std::string contentHash(const std::string& bytes);

// The source expression a Content-Security-Policy uses to allow one inline
// block: 'sha256-' and the base64 of the SHA-256 of text, quoted.
std::string policyHash(const std::string& text);
