// SPDX-License-Identifier: MIT
// Small pieces of reading HTTP header values: the optional whitespace
// (spaces and tabs) around a list entry, and ASCII lower case for the
// parts that compare case-insensitively (codings, schemes, extensions).
//
// Used by ClientAddress (X-Forwarded-For), RequestFraming (header names and
// values), StaticBody (Accept-Encoding,
// If-None-Match, file extensions) and AdminApi (the Authorization scheme).
#pragma once

#include <string>
#include <string_view>

std::string_view trimmedSpaceAndTab(std::string_view text);

std::string asciiLower(std::string_view text);
