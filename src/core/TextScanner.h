// SPDX-License-Identifier: MIT
// Bounded scanf-style reading of a text file held in memory.
//
// The game's text files (score table, replay logs, stage data) are untrusted:
// they are read whole, up to a size cap, and parsed here instead of with
// fscanf, whose %d is undefined on numbers that do not fit an int. The format
// rules are scanf's: white space in a format matches any run of white space
// (none included), other characters must match exactly, "%d" and "%Nd" skip
// white space and read an optionally signed decimal of at most N characters;
// a sign without a digit behind it fails the conversion and stays read.
// A number too large for an int saturates at INT_MAX or INT_MIN.
//
// Used by the high-score file, the replay log and the stage data loader.
#pragma once

#include <cstddef>
#include <string>

class TextScanner {
  public:
    explicit TextScanner(std::string text) : text_(std::move(text)) {}

    // Reads a whole file into out. Returns false when it is not a regular
    // file (a directory, pipe or device), cannot be opened or read, or is
    // larger than maxBytes (nothing is then stored in out).
    static bool readFile(const char* path, std::string& out, size_t maxBytes);

    // Scans with a format made of literal characters, white space, "%d" and
    // "%Nd"; each conversion stores into the next int* argument. Returns the
    // number of values stored, or -1 when the text ran out before the first
    // conversion (scanf's EOF).
    int scan(const char* format, ...);

    bool atEnd() const { return pos_ >= text_.size(); }
    size_t position() const { return pos_; }
    // Characters not yet consumed.
    size_t remaining() const { return atEnd() ? 0 : text_.size() - pos_; }

  private:
    bool readInt(int width, int& value);
    void skipSpace();

    std::string text_;
    size_t pos_ = 0;
};
