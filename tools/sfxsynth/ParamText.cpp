// SPDX-License-Identifier: MIT
#include "ParamText.h"

#include "core/TextScanner.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

// Cuts a text into numbered lines of words and turns single words into checked numbers.
// splitParamText hands out only lines that hold at least one word, and the argument helpers rely
// on that, since they read the key from words[0]. They check the word count before they touch a
// value. A failure is thrown as a ParamError with the line number it was given, so the number has
// to travel with the words.
ParamError::ParamError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

std::vector<ParamLine> splitParamText(const std::string& text) {
    std::vector<ParamLine> lines;
    ParamLine current;
    current.number = 1;
    std::string word;
    bool inWord = false;
    auto endWord = [&] {
        if (inWord) current.words.push_back(word);
        word.clear();
        inWord = false;
    };
    // The number advances for blank and comment lines too, so it stays equal to the line in the
    // source text.
    auto endLine = [&] {
        endWord();
        if (!current.words.empty()) lines.push_back(current);
        current.words.clear();
        ++current.number;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            endLine();
        } else if (c == '#' && !inWord) {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '"') {
            endWord();
            // Stopping at a newline as well keeps a quoted word on one line. An empty pair of
            // quotes still adds an empty word, which endWord would not.
            size_t close = text.find_first_of("\"\n", i + 1);
            if (close == std::string::npos || text[close] == '\n')
                throw ParamError(current.number, "unterminated quoted text");
            current.words.push_back(text.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '|') {
            endWord();
            current.words.push_back("|");
        } else if (c == ' ' || c == '\t' || c == '\r') {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last line may lack a newline, so it is closed here.
    endLine();
    return lines;
}

std::string readParamFile(const std::string& path) {
    std::string text;
    if (!TextScanner::readFile(path.c_str(), text, 4u << 20))
        throw ParamError(0, "cannot read " + path);
    return text;
}

double parseReal(const std::string& word, int line) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(begin, &end);
    // strtod accepts inf and nan, which isfinite rejects. An empty word needs its own test,
    // because the end pointer then already sits on the terminator.
    if (word.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw ParamError(line, "'" + word + "' is not a number");
    return value;
}

int parseInt(const std::string& word, int line, int min, int max) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(begin, &end, 10);
    if (word.empty() || *end != '\0' || errno == ERANGE)
        throw ParamError(line, "'" + word + "' is not a whole number");
    // Compared as long, before the narrowing cast, so a large value cannot wrap into the range.
    if (value < min || value > max)
        throw ParamError(line, "'" + word + "' is outside " + std::to_string(min) + ".." +
                                   std::to_string(max));
    return static_cast<int>(value);
}

void expectArgs(const ParamLine& line, size_t count) {
    if (line.words.size() != count + 1)
        throw ParamError(line.number, "'" + line.words[0] + "' takes " + std::to_string(count) +
                                          (count == 1 ? " value" : " values"));
}

const std::string& wordArg(const ParamLine& line) {
    expectArgs(line, 1);
    return line.words[1];
}

int intArg(const ParamLine& line, int min, int max) {
    return parseInt(wordArg(line), line.number, min, max);
}
