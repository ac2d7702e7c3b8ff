// SPDX-License-Identifier: MIT
// A file as the hall sends it, made once and then shared by every request:
// its content type, its bytes, a gzip copy when that is smaller (made here,
// once, never per request), and its ETag (from its SHA-256). sendStatic
// answers one request with it: the gzip copy only to a client whose
// Accept-Encoding takes gzip, 304 to a matching If-None-Match, and
// "no-cache" (use it, but ask first) for a fixed name, or a year for a name
// that carries its content's hash ("page.0123abcd.js").
//
// The body goes out through a content provider of known length because
// Debian's cpp-httplib, built with zlib and Brotli, compresses text bodies
// given with set_content on its own, on every request and even when they
// are compressed already; it leaves a provider's body of known length alone.
//
// Used by HallServer for the browser build's files (SiteFolder) and for the
// hall's own stylesheet and scripts (HallAssets).
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>

struct StaticBody {
    std::string type;
    std::string bytes;
    std::string gzip; // empty: not worth compressing
    std::string etag; // quoted, of the plain bytes
    bool immutable = false;
};

std::shared_ptr<const StaticBody> makeStaticBody(std::string_view name, std::string bytes);

// The content type for a file name, by its extension.
std::string contentTypeOf(std::string_view name);

// Whether an Accept-Encoding value takes gzip (a gzip or * entry without q=0).
bool acceptsGzip(std::string_view acceptEncoding);

// Whether a name carries a content hash of at least 8 hex digits before its
// extension, so that it never changes.
bool isHashedName(std::string_view name);

void sendStatic(const httplib::Request& request, httplib::Response& response,
                const std::shared_ptr<const StaticBody>& body);
