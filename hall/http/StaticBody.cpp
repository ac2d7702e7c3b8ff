// SPDX-License-Identifier: MIT
#include "http/StaticBody.h"

#include "http/HeaderText.h"
#include "store/ContentHash.h"

#include <zlib.h>

namespace {
// Turns a file's bytes into a body ready to be served many times, and answers requests from it.
// makeStaticBody does the costly work once: type, hash tag, caching rule and, where it pays, a
// gzip copy. sendStatic then only chooses between the two stored forms by the request's headers,
// or answers 304 when the client already holds either one. The body is shared and const once made,
// so answers still being sent can go on reading it. An empty gzip string means throughout that
// there is no compressed form.
constexpr std::string_view kYear = "public, max-age=31536000, immutable";

std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: a.b/c has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return name.substr(dot + 1);
}

// Pictures in formats that compress themselves are sent as they are.
bool worthCompressing(std::string_view type) {
    return type != "image/png" && type != "image/jpeg";
}

std::string gzipOf(const std::string& bytes) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // The whole input is deflated in one call, so the output must have room for the worst case
    // from the start.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Anything but Z_STREAM_END means the stream is not complete; the empty result makes the
    // caller keep the plain bytes alone.
    return result == Z_STREAM_END ? out : std::string();
}

// If-None-Match: "*" or a list of tags, weak ones (W/) compared by their tag.
bool matchesTag(std::string_view header, std::string_view etag, std::string_view gzipTag) {
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        std::string_view tag = trimmedSpaceAndTab(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
        // Both forms come from the same file bytes, so a tag of either one shows that the client's
        // copy is current.
        if (tag == "*" || tag == etag || tag == gzipTag) return true;
    }
    return false;
}

void sendBytes(httplib::Response& response, std::shared_ptr<const StaticBody> body, bool gzip) {
    // The provider holds the body, so the bytes outlive a change of the file.
    const std::string* bytes = gzip ? &body->gzip : &body->bytes;
    // The bytes pointer points into body, so the lambda must capture body as well: that reference
    // keeps the string alive until the last piece is written, after the handler has returned.
    response.set_content_provider(
        bytes->size(), body->type,
        [body, bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(bytes->data() + offset, length);
        });
}
} // namespace

std::string contentTypeOf(std::string_view name) {
    const std::string extension = asciiLower(extensionOf(name));
    static const std::pair<const char*, const char*> kTypes[] = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"wasm", "application/wasm"},
        {"png", "image/png"},
        {"bmp", "image/bmp"},
        {"wav", "audio/wav"},
        {"txt", "text/plain; charset=utf-8"},
        {"log", "text/plain; charset=utf-8"},
    };
    for (const auto& [known, type] : kTypes)
        if (extension == known) return type;
    return "application/octet-stream";
}

// The first entry naming gzip or * decides, and later entries are not looked at. For "br,
// gzip;q=0.5" the br entry is passed over and the weight 0.5 accepts.
bool acceptsGzip(std::string_view acceptEncoding) {
    const std::string header = asciiLower(acceptEncoding);
    std::string_view rest = header;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t semicolon = entry.find(';');
        const std::string_view coding = trimmedSpaceAndTab(entry.substr(0, semicolon));
        if (coding != "gzip" && coding != "*") continue;
        if (semicolon == std::string_view::npos) return true;
        std::string_view parameter = trimmedSpaceAndTab(entry.substr(semicolon + 1));
        if (parameter.substr(0, 2) != "q=") return true;
        // A weight is zero when it holds nothing but zeros and dots, so no number has to be
        // parsed: 0.5 is accepted for its 5.
        parameter.remove_prefix(2);
        // q=0, q=0.0, q=0.000: refused; any other weight takes it.
        return parameter.find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
}

// The hash is the part between the last two dots, at least 8 lower-case hexadecimal digits:
// app.0a1b2c3d.js qualifies, while app.js and 0a1b2c3d.js do not. A true result lets clients keep
// the file for a year without asking again, so a file under such a name must never change its
// content.
bool isHashedName(std::string_view name) {
    const std::string_view extension = extensionOf(name);
    if (extension.empty()) return false;
    std::string_view stem = name.substr(0, name.size() - extension.size() - 1);
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view hash = stem.substr(dot + 1);
    return hash.size() >= 8 && hash.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::shared_ptr<const StaticBody> makeStaticBody(std::string_view name, std::string bytes) {
    auto body = std::make_shared<StaticBody>();
    body->type = contentTypeOf(name);
    body->etag = "\"" + contentHash(bytes).substr(0, 32) + "\"";
    body->immutable = isHashedName(name);
    if (worthCompressing(body->type)) {
        std::string gzip = gzipOf(bytes);
        // A gzip form that is no smaller is dropped, and clients then get the plain bytes whatever
        // they accept.
        if (!gzip.empty() && gzip.size() < bytes.size()) body->gzip = std::move(gzip);
    }
    // Moved last, because the hash and the compression above still read bytes.
    body->bytes = std::move(bytes);
    return body;
}

void sendStatic(const httplib::Request& request, httplib::Response& response,
                const std::shared_ptr<const StaticBody>& body) {
    const bool gzip =
        !body->gzip.empty() && acceptsGzip(request.get_header_value("Accept-Encoding"));
    // The two representations get tags of their own, as caches want.
    const std::string gzipTag = body->etag.substr(0, body->etag.size() - 1) + "-gz\"";
    // set_header adds a header rather than replacing one, so an earlier Cache-Control would
    // otherwise be sent beside this one.
    response.headers.erase("Cache-Control");
    response.set_header("Cache-Control", body->immutable ? std::string(kYear) : "no-cache");
    // The suffix goes inside the closing quote: a tag "ab" becomes "ab-gz".
    response.set_header("ETag", gzip ? gzipTag : body->etag);
    // Sent with the plain form too, so that a shared cache does not hand one form to a client that
    // asked for the other.
    if (!body->gzip.empty()) response.set_header("Vary", "Accept-Encoding");
    // Checked once the caching headers are set, so that a 304 carries them as well, and before
    // Content-Encoding, which describes a body the 304 does not have.
    if (matchesTag(request.get_header_value("If-None-Match"), body->etag, gzipTag)) {
        response.status = 304;
        return;
    }
    if (gzip) response.set_header("Content-Encoding", "gzip");
    sendBytes(response, body, gzip);
}
