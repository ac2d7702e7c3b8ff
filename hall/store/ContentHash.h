// SPDX-License-Identifier: MIT
// SHA-256 through OpenSSL, in the forms the hall needs: the identity of an
// uploaded log in lower-case hex (two uploads of the same file are the same
// game; a served file's ETag is made from it too), and the raw digest (the
// admin token is compared by its digest).
//
// Called by the upload handler (HallServer), the static files (StaticBody)
// and the admin token (AdminToken).
#pragma once

#include <string>
#include <string_view>

// The 32 bytes of the digest.
std::string sha256(std::string_view bytes);

std::string contentHash(const std::string& bytes);
