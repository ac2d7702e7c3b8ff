// SPDX-License-Identifier: MIT
#include "ArtBook.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
// Loads a folder of art text files into an ArtBook in two passes. readArtFile checks the lines of
// one file, puts colours straight into the shared legend and queues each map as raw rows. When all
// files are read, readArtFolder turns the queued rows into pixels. Malformed input ends the load
// with an exception, and the book keeps what was stored before it.
constexpr int kMaxMapSide = 512;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

// Legend characters are resolved once every file is read, so a file may use
// characters that another file of the folder defines.
struct PendingMap {
    std::string name;
    std::string where;
    int w;
    int h;
    std::vector<std::string> rows;
};

void readArtFile(const std::string& path, ArtBook& book, std::deque<PendingMap>& pending) {
    std::ifstream in(path);
    if (!in) fail(path, "cannot be opened");
    std::string line;
    int lineNo = 0;
    // Points at the queued map whose rows are being read, and is null between maps.
    PendingMap* open = nullptr;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string where = path + ":" + std::to_string(lineNo);
        // Files with CRLF line ends would otherwise fail the row width check and never match
        // "end".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (open) {
            if (line == "end") {
                if (static_cast<int>(open->rows.size()) != open->h)
                    fail(where, "map " + open->name + " has " + std::to_string(open->rows.size()) +
                                    " rows, not " + std::to_string(open->h));
                open = nullptr;
                continue;
            }
            // Inside a map every line but "end" is a row, so a blank line or a '#' gets no special
            // treatment here.
            if (static_cast<int>(line.size()) != open->w)
                fail(where, "row of " + std::to_string(line.size()) + " characters in map " +
                                open->name + ", not " + std::to_string(open->w));
            if (static_cast<int>(open->rows.size()) >= open->h)
                fail(where, "too many rows in map " + open->name);
            open->rows.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "color") {
            std::string symbol, first;
            words >> symbol >> first;
            if (symbol.size() != 1) fail(where, "a colour needs one character");
            if (first == "clear") {
                book.legend[symbol[0]] = kClear;
                continue;
            }
            // A component missing from the end of the line stays -1, so "color k 24 20" fails the
            // range check.
            int r = -1, g = -1, b = -1;
            std::istringstream(first) >> r;
            words >> g >> b;
            if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
                fail(where, "colour components must be 0 to 255");
            // A repeated symbol takes the last colour read, also for maps queued earlier. The
            // components 24 20 36 pack to 0x181424.
            book.legend[symbol[0]] = r << 16 | g << 8 | b;
        } else if (keyword == "map") {
            // Width and height start at 0, so a missing number is rejected by the same test as a
            // zero size.
            PendingMap map{"", where, 0, 0, {}};
            words >> map.name >> map.w >> map.h;
            if (map.name.empty() || map.w <= 0 || map.h <= 0 || map.w > kMaxMapSide ||
                map.h > kMaxMapSide)
                fail(where, "expected: map NAME WIDTH HEIGHT");
            pending.push_back(map);
            open = &pending.back();
        } else {
            fail(where, "unknown line: " + line);
        }
    }
    if (open) fail(path, "map " + open->name + " has no end");
}
} // namespace

const PixelMap& ArtBook::get(const std::string& name) const {
    auto it = maps.find(name);
    if (it == maps.end()) throw std::runtime_error("no pixel map named " + name);
    return it->second;
}

void readArtFolder(const std::string& folder, ArtBook& book) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt") files.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the winning colour and the first reported
    // error the same on each run.
    std::sort(files.begin(), files.end());
    std::deque<PendingMap> pending;
    for (const auto& file : files) readArtFile(file, book, pending);
    for (const auto& p : pending) {
        // Names are compared here, across all files, and the error gives the "map" line of the
        // later one.
        if (book.maps.count(p.name)) fail(p.where, "a second map named " + p.name);
        PixelMap map;
        map.w = p.w;
        map.h = p.h;
        for (const auto& row : p.rows)
            for (char c : row) {
                auto it = book.legend.find(c);
                if (it == book.legend.end())
                    fail(p.where,
                         std::string("character '") + c + "' of map " + p.name + " has no colour");
                // Pixels go in row by row, the order PixelMap::at relies on when it reads index y
                // * w + x.
                map.pixels.push_back(it->second);
            }
        book.maps[p.name] = std::move(map);
    }
}
