// SPDX-License-Identifier: MIT
// Line-oriented reading of the asset tools' text files (sound parameter files
// and music scores).
//
// A file is split into lines of words. '#' at the start of a word starts a
// comment that runs to the end of the line (inside a word, as in the note
// name C#4, it is an ordinary character). White space separates words, a
// double-quoted string is one word (without its quotes), and '|' is always a
// word of its own, so score rows may be written with or without spaces
// around their column bars. Blank lines are dropped; every line keeps its
// 1-based number for error messages.
//
// Errors are reported by throwing ParamError with "line N: ..." in its text;
// the tools catch it in main and print it after the file name.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

class ParamError : public std::runtime_error {
  public:
    ParamError(int line, const std::string& message);
    int line() const { return line_; }

  private:
    int line_;
};

struct ParamLine {
    int number = 0;
    std::vector<std::string> words;
};

// Splits text into lines of words. Throws on an unterminated quoted string.
std::vector<ParamLine> splitParamText(const std::string& text);

// Reads a whole asset source file (at most 4 MiB). Throws ParamError (line 0)
// when it cannot be read.
std::string readParamFile(const std::string& path);

// Number conversions that reject trailing garbage and report the line.
double parseReal(const std::string& word, int line);
int parseInt(const std::string& word, int line, int min, int max);

// Requires the line to hold exactly `count` words after its key.
void expectArgs(const ParamLine& line, size_t count);

// The single value of a "key value" line, as a word or as a whole number.
const std::string& wordArg(const ParamLine& line);
int intArg(const ParamLine& line, int min, int max);
