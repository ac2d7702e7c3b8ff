// SPDX-License-Identifier: MIT
// The browser build's files and the watch pages as qbhall serves them: the
// rules of one static body (types, gzip by Accept-Encoding, ETags, hashed
// names), the site folder's path rules (no escape from the folder by "..",
// escapes, hidden names or symbolic links, inside or out), and through a
// running server the headers a browser gets (one layer of gzip, 304, no
// no-store, the CSP) and the watch page's 404 for every game that is not a
// verified one on view.
#include "http/SiteFolder.h"
#include "http/StaticBody.h"
#include "page/HallAssets.h"

#include "LoopbackSocket.h"
#include "RunningHall.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// These tests check static file serving at three levels: the free functions on names and headers,
// a SiteFolder over real files, and a RunningHall asked over HTTP. SiteFixture builds a fresh
// folder tree for each test that needs files, and writeFile also changes it in mid-test. The
// server tests open a store inside that tree and hand it to the hall by reference, so the store is
// declared first and outlives the server. Paths that a client library might tidy up go out through
// a raw socket instead.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Unpacks exactly one layer of gzip in a single call. Failure comes back as a bracketed text, so a
// comparison with the expected body fails and shows the reason.
std::string gunzip(const std::string& bytes) {
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper, so a bare
    // zlib stream counts as an error.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return "(no zlib)";
    std::string out(1 << 20, '\0'); // more than any body here
    // zlib's input pointer is not const here, but inflate only reads through it, so casting the
    // const away changes nothing in bytes.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    // The buffer starts at its full size, so it is cut to the bytes really written.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    // Z_STREAM_END comes only once the whole stream has been read and its checksum and length
    // agree. A truncated body, or one that outgrows the buffer, ends in the error text.
    return result == Z_STREAM_END ? out : "(not gzip)";
}

// A site folder with a symbolic link inside it and one out of it.
class SiteFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep the folders apart when several tests run at once.
        root_ = fs::temp_directory_path() /
                ("qbsite_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left; create_symlink would
        // throw on a link that already exists.
        fs::remove_all(root_);
        // The site sits one level below root_, so that outside.txt and hall.db are real files just
        // beyond it, which a path that escaped would actually reach.
        site_ = root_ / "site";
        writeFile(site_ / "index.html", "<!DOCTYPE html><title>game</title>\n"
                                        "<!-- quillowbrant game markup -->\n<main "
                                        "id=\"quillowbrant\"><canvas id=\"qb-canvas\"></canvas>"
                                        "</main>\n<!-- end of quillowbrant game markup -->\n");
        writeFile(site_ / "page.js", script_);
        writeFile(site_ / "data" / "files.json", "[\"a.wav\"]");
        writeFile(site_ / ".secret", "hidden");
        writeFile(root_ / "outside.txt", "secret beside the site");
        fs::create_symlink(site_ / "page.js", site_ / "link.js");
        // This link leads back to the parent of the site, so up/outside.txt would open if links
        // were followed.
        fs::create_symlink(root_, site_ / "up");
    }
    // remove_all deletes a symbolic link itself and not its target, so the link to root_ causes no
    // loop.
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_, site_;
    // 4,000 spaces and 17 more bytes: long and repetitive, so it shrinks well, and the gzipped
    // body cannot be mistaken for the plain one.
    const std::string script_ = std::string(4000, ' ') + "window.game = 1;\n";
};
} // namespace

TEST(StaticBodyTest, TypesEncodingsAndNamesFollowTheirRules) {
    EXPECT_EQ(contentTypeOf("quillowbrant.wasm"), "application/wasm");
    // The extension is matched without regard to case.
    EXPECT_EQ(contentTypeOf("page.JS"), "text/javascript; charset=utf-8");
    EXPECT_EQ(contentTypeOf("data/files.json"), "application/json");
    EXPECT_EQ(contentTypeOf("manifest.webmanifest"), "application/manifest+json");
    EXPECT_EQ(contentTypeOf("data/op.xm"), "application/octet-stream");
    EXPECT_EQ(contentTypeOf("js/noextension"), "application/octet-stream");

    // A weight of zero refuses gzip however many decimals it has, a star accepts it, and x-gzip2
    // shows that the whole token must match and not a part of it.
    const std::pair<const char*, bool> encodings[] = {
        {"gzip, deflate, br", true},
        {"GZIP", true},
        {"br;q=1.0, gzip;q=0.5", true},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"*", true},
        {"deflate, br", false},
        {"", false},
        {"x-gzip2", false},
    };
    for (const auto& [header, takes] : encodings) EXPECT_EQ(acceptsGzip(header), takes) << header;

    // The accepted hash is eight lower-case hex digits between two dots; the refused names have no
    // hash, capitals, or only three digits.
    EXPECT_TRUE(isHashedName("page.0123abcd.js"));
    EXPECT_FALSE(isHashedName("page.js"));
    EXPECT_FALSE(isHashedName("page.0123ABCD.js"));
    EXPECT_FALSE(isHashedName("page.abc.js"));

    const auto text = makeStaticBody("page.js", std::string(2000, 'a'));
    EXPECT_FALSE(text->gzip.empty());
    EXPECT_EQ(gunzip(text->gzip), std::string(2000, 'a'));
    // The same 2,000 bytes shrink well as a script, so it is the type taken from the name that
    // leaves the image without a gzip form.
    EXPECT_TRUE(makeStaticBody("icon.png", std::string(2000, 'a'))->gzip.empty());
    EXPECT_TRUE(makeStaticBody("tiny.js", "x")->gzip.empty()); // not worth it
    EXPECT_NE(text->etag, makeStaticBody("page.js", std::string(2001, 'a'))->etag);
}

TEST_F(SiteFixture, NamesThatCouldLeaveTheFolderAreRefused) {
    // isSafeName is asked without any SiteFolder object, so these verdicts rest on the text of the
    // name alone. data/../page.js is refused although it would end inside the folder, and a
    // percent sign is refused rather than decoded.
    const std::pair<const char*, bool> names[] = {
        {"", true},
        {"page.js", true},
        {"data/files.json", true},
        {"data/", true},
        {"..", false},
        {"../outside.txt", false},
        {"data/../page.js", false},
        {"./page.js", false},
        {".secret", false},
        {"/etc/passwd", false},
        {"data//files.json", false},
        {"a\\..\\b", false},
        {"%2e%2e/x", false},
        {"page.js\n", false},
    };
    for (const auto& [name, safe] : names) EXPECT_EQ(SiteFolder::isSafeName(name), safe) << name;
    // The length, 7 + 1 + 4 = 12, keeps the zero byte and what follows it; built from the bare
    // literal, the string would end at page.js and pass.
    EXPECT_FALSE(SiteFolder::isSafeName(std::string("page.js\0.png", 12)));
    // Nine parts are too deep, though each of them is harmless.
    EXPECT_FALSE(SiteFolder::isSafeName("a/b/c/d/e/f/g/h/i"));

    SiteFolder site(site_);
    ASSERT_TRUE(site.available());
    ASSERT_TRUE(site.find("page.js"));
    EXPECT_EQ(site.find("page.js")->bytes, script_);
    EXPECT_EQ(site.find("")->type, "text/html; charset=utf-8");
    EXPECT_TRUE(site.find("data/files.json"));
    // Symbolic links are never followed, whether they stay inside or not.
    EXPECT_FALSE(site.find("link.js"));
    // Nothing in the text of this name gives it away, so it is the lookup on disk that has to
    // notice the link.
    EXPECT_FALSE(site.find("up/outside.txt"));
    EXPECT_FALSE(site.find("../outside.txt"));
    EXPECT_FALSE(site.find("missing.js"));
    EXPECT_FALSE(site.find("data/")); // a folder without its index.html
    EXPECT_FALSE(SiteFolder(root_ / "none").available());
    EXPECT_FALSE(SiteFolder("").find("page.js"));
}

TEST_F(SiteFixture, AChangedFileIsReadAgain) {
    SiteFolder site(site_);
    const auto before = site.find("page.js");
    EXPECT_EQ(site.find("page.js"), before); // the same body, made once
    // The new text has 17 bytes instead of 4,017, so the size differs even if both writes fall
    // within one tick of the file clock.
    writeFile(site_ / "page.js", "window.game = 2;\n");
    const auto after = site.find("page.js");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->bytes, "window.game = 2;\n");
    // The old body is still held through before, so its tag can be compared after the file has
    // changed.
    EXPECT_NE(after->etag, before->etag);
}

TEST_F(SiteFixture, TheServerSendsOneLayerOfGzipAnETagAnd304AndNeverNoStore) {
    const fs::path db = root_ / "hall.db";
    std::unique_ptr<HallStore> store = openHallStore(db.string());
    HallServerSettings settings;
    settings.webDir = site_;
    RunningHall hall{*store, settings};
    httplib::Client client = hall.client();
    // Keeps the client from unpacking the body, so that the test sees the bytes as they were sent.
    client.set_decompress(false);

    httplib::Result gzipped =
        client.Get("/play/page.js", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(gzipped);
    EXPECT_EQ(gzipped->status, 200);
    EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(gzipped->body), script_); // once, not twice
    EXPECT_EQ(gzipped->get_header_value("Cache-Control"), "no-cache");
    // Reading the value gives just one header; the count shows that no second Cache-Control stands
    // beside it.
    EXPECT_EQ(gzipped->get_header_value_count("Cache-Control"), 1u);
    EXPECT_EQ(gzipped->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    const std::string etag = gzipped->get_header_value("ETag");
    EXPECT_FALSE(etag.empty());

    httplib::Result plain = client.Get("/play/page.js");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(plain->body, script_);

    // The tag comes from the gzipped answer and is sent back with gzip accepted again, so it must
    // match and the body is left out.
    httplib::Result again =
        client.Get("/play/page.js", {{"Accept-Encoding", "gzip"}, {"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    httplib::Result changed =
        client.Get("/play/page.js", {{"If-None-Match", "\"something else\""}});
    EXPECT_EQ(changed->status, 200);

    httplib::Result index = client.Get("/play/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    // Under a policy that restricts scripts, browsers compile WebAssembly only if it grants this
    // keyword or the wider unsafe-eval.
    EXPECT_NE(index->get_header_value("Content-Security-Policy").find("'wasm-unsafe-eval'"),
              std::string::npos);
    // Relative names need the final slash: from /play a browser resolves page.js to /page.js, from
    // /play/ to /play/page.js. The client does not follow redirects by default, so the 301 itself
    // is seen.
    EXPECT_EQ(client.Get("/play")->status, 301);
    EXPECT_EQ(index->get_header_value("X-Quillowbrant-Hall"), "hall.json");
    EXPECT_EQ(client.Get("/play/hall.json")->status, 200);
    EXPECT_EQ(client.Get("/hall/watch.js")->status, 200);
    EXPECT_EQ(client.Get("/hall/nothing.js")->status, 404);

    // Sent byte for byte, as no client library would send them.
    for (const char* target : {"/play/../hall.db", "/play/%2e%2e/hall.db", "/play/..%2fhall.db",
                               "/play/%2E%2E%2Fhall.db", "/play/up/outside.txt", "/play/link.js",
                               "/play/.secret", "/play//etc/passwd", "/play/%252e%252e/hall.db",
                               "/play/page.js%00.png", "/play/data%2f..%2f..%2fhall.db"}) {
        const int fd = connectLoopback(hall.port());
        ASSERT_GE(fd, 0);
        // Connection: close makes the server end the connection after its answer, which
        // readUntilClosed waits for.
        const std::string request =
            std::string("GET ") + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(send(fd, request.data(), request.size(), 0),
                  static_cast<ssize_t>(request.size()));
        const std::string answer = readUntilClosed(fd);
        close(fd);
        // rfind from position 0 can match only at the start, so this tests the status line's
        // prefix.
        EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << target << ": " << answer.substr(0, 40);
        // The word stands in outside.txt and in the name .secret, so leaked text and an echoed
        // target both fail here.
        EXPECT_EQ(answer.find("secret"), std::string::npos) << target;
    }
}

TEST_F(SiteFixture, OnlyAVerifiedGameOnViewHasAWatchPage) {
    const fs::path db = root_ / "hall.db";
    std::unique_ptr<HallStore> store = openHallStore(db.string());
    for (const char* log : {"verified", "rejected", "hidden", "queued"})
        store->addReplay({log == std::string("verified") ? "<img src=x onerror=f()>" : log,
                          std::string("hash-") + log, log, 1000},
                         100);
    // The verdicts meet the jobs in upload order: 1 is verified, 2 rejected, 3 verified, and 4
    // stays queued.
    for (const bool verified : {true, false, true}) {
        const std::optional<VerifyJob> job = store->claimJob(2000, 60'000);
        ASSERT_TRUE(job);
        store->finishJob(*job, {verified, 900, 2434, verified ? "" : "the log lies"}, 3000);
    }
    // Replay 3 has passed its verification, so hiding is the only thing that keeps it off view.
    store->hideReplay(3, "rude", 4000);

    HallServerSettings settings;
    settings.webDir = site_;
    RunningHall hall{*store, settings};
    httplib::Client client = hall.client();
    httplib::Result watch = client.Get("/watch/1");
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->status, 200);
    EXPECT_NE(watch->body.find("data-log=\"/replays/1.log\""), std::string::npos);
    // 2,434 frames of 16 ms are 38,944 ms, shown as 0:38.9.
    EXPECT_NE(watch->body.find("0:38.9"), std::string::npos);
    EXPECT_EQ(watch->body.find("<img"), std::string::npos); // the name, escaped
    EXPECT_NE(watch->body.find("&lt;img src=x onerror=f()&gt;"), std::string::npos);
    EXPECT_EQ(watch->get_header_value("Content-Security-Policy").find("unsafe-inline"),
              std::string::npos);
    const std::string page = client.Get("/")->body;
    EXPECT_NE(page.find("href=\"/watch/1\""), std::string::npos);
    EXPECT_NE(page.find("href=\"/play/\""), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<style>"), std::string::npos);
    // Replay 1 ranks first as the only verified game on view; the rejected replay 2 has no rank at
    // all.
    EXPECT_EQ(nlohmann::json::parse(client.Get("/api/replays/1")->body)["rank"], 1);
    EXPECT_TRUE(nlohmann::json::parse(client.Get("/api/replays/2")->body)["rank"].is_null());

    // In turn: rejected, hidden, still queued, never uploaded, and not a number.
    for (const char* missing : {"/watch/2", "/watch/3", "/watch/4", "/watch/99", "/watch/x"}) {
        httplib::Result answer = client.Get(missing);
        ASSERT_TRUE(answer) << missing;
        EXPECT_EQ(answer->status, 404) << missing;
        EXPECT_NE(answer->body.find("href=\"/\""), std::string::npos) << missing;
        EXPECT_EQ(answer->body.find("qb-canvas"), std::string::npos) << missing;
    }
    // The 404 page of a rejected game still tells why it was rejected.
    EXPECT_NE(client.Get("/watch/2")->body.find("the log lies"), std::string::npos);

    // Without the browser build: no watch page, no Watch or Play link.
    HallServerSettings bare;
    bare.webDir = root_ / "no-site";
    // A second server runs over the same store, where replay 1 is still verified, so its 404 can
    // come only from the absent site folder.
    RunningHall plain{*store, bare};
    EXPECT_EQ(plain.client().Get("/watch/1")->status, 404);
    EXPECT_EQ(plain.client().Get("/play/")->status, 404);
    const std::string plainPage = plain.client().Get("/")->body;
    EXPECT_EQ(plainPage.find("/watch/"), std::string::npos);
    EXPECT_EQ(plainPage.find("/play/"), std::string::npos);
}
