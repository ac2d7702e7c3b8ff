// SPDX-License-Identifier: MIT
#include "ScoreParser.h"

#include "InstrumentBuilder.h"
#include "ParamText.h"
#include "VoiceParser.h"

#include <cctype>
#include <map>

namespace {

// Parses a text score in one forward pass and assembles the XM module from it. ScoreReader holds
// the split lines and a cursor; read() dispatches on a line's first word, and the instrument and
// pattern readers advance the same cursor through their own blocks. Instruments are rendered as
// soon as their block ends, so pattern rows can refer only to instruments defined above them.
// Order lines are merely collected, and finish() turns their names into pattern indices at the
// end, so an order may precede its patterns.
bool isDecimal(const std::string& w) {
    if (w.empty()) return false;
    for (char c : w)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Accepts both cases and returns -1 for anything else, which readCell uses to reject an effect.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Note names: letter, '-' or '#', octave digit. Returns the note index
// (0 = C-0) or -1.
int noteIndex(const std::string& w) {
    // Two characters per semitone, so the pair's position is the note within the octave: "F#3"
    // matches pair 6 and gives 3 * 12 + 6 = 42. Lower-case letters match nothing. With octaves
    // 0..7 the result stays within 0..95.
    static const char* kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (w.size() != 3 || w[2] < '0' || w[2] > '7') return -1;
    for (int i = 0; i < 12; ++i)
        if (w[0] == kNames[i * 2] && w[1] == kNames[i * 2 + 1]) return (w[2] - '0') * 12 + i;
    return -1;
}

// Single-use parser state: read() consumes the lines and fills song_, so a reader serves one
// score.
class ScoreReader {
  public:
    explicit ScoreReader(const std::string& text) : lines_(splitParamText(text)) {}

    XmModule read() {
        while (pos_ < lines_.size()) {
            // The cursor moves past the line before its handler runs, so a block reader starts at
            // the line after its head. lines_ is not changed after construction, which keeps this
            // reference valid while nested readers advance. Each line must hold at least one word,
            // as words[0] is read unchecked.
            const ParamLine& line = lines_[pos_++];
            const std::string& key = line.words[0];
            if (key == "name")
                song_.name = wordArg(line);
            else if (key == "channels") {
                // Pattern cells are laid out by channel count. Changing it after a pattern is
                // stored would leave that pattern with the wrong number of cells, which writeXm
                // rejects.
                if (patternNames_.size())
                    throw ParamError(line.number, "'channels' must come before the patterns");
                song_.channels = intArg(line, 1, 32);
            } else if (key == "speed")
                song_.speed = intArg(line, 1, 31);
            else if (key == "tempo")
                song_.tempo = intArg(line, 32, 255);
            else if (key == "restart") {
                song_.restart = intArg(line, 0, 255);
                // The order list's length is not known yet, so finish() checks the range and needs
                // this line for its message.
                restartLine_ = line.number;
            } else if (key == "frequencies")
                song_.linearFrequencies = frequencies(line);
            else if (key == "instrument")
                readInstrument(line);
            else if (key == "pattern")
                readPattern(line);
            else if (key == "order")
                readOrder(line);
            else
                throw ParamError(line.number, "unknown key '" + key + "'");
        }
        finish();
        return song_;
    }

  private:
    static bool frequencies(const ParamLine& line) {
        expectArgs(line, 1);
        if (line.words[1] == "linear") return true;
        if (line.words[1] == "amiga") return false;
        throw ParamError(line.number, "frequencies are 'linear' or 'amiga'");
    }

    void readInstrument(const ParamLine& head) {
        if (head.words.size() != 3) throw ParamError(head.number, "write 'instrument NUMBER NAME'");
        int number = parseInt(head.words[1], head.number, 1, 128);
        // Requiring the next number in sequence makes an instrument's number its index plus one,
        // so no separate lookup table is needed.
        if (number != static_cast<int>(song_.instruments.size()) + 1)
            throw ParamError(head.number, "instruments must be numbered 1, 2, 3... in order");
        InstrumentSpec instDef;
        instDef.line = head.number;
        instDef.name = head.words[2];
        for (;;) {
            if (pos_ >= lines_.size()) throw ParamError(head.number, "instrument has no 'end'");
            const ParamLine& line = lines_[pos_++];
            if (line.words[0] == "end") break;
            // Instrument keys are tried first, so a key that both functions know would go to the
            // instrument. A line that neither accepts is an error.
            if (!applyInstrumentKey(instDef, line) && !applyVoiceKey(instDef.voice, line))
                throw ParamError(line.number, "unknown instrument key '" + line.words[0] + "'");
        }
        // Rendering waits for 'end' because keys may come in almost any order, and the sample
        // depends on several of them together, such as rate, root, cycles and partials.
        song_.instruments.push_back(buildInstrument(instDef));
    }

    // Returns false just for a key it does not know, so the caller can try the voice keys; a known
    // key with a bad value throws instead. A repeated key replaces the earlier value.
    static bool applyInstrumentKey(InstrumentSpec& instDef, const ParamLine& line) {
        const std::string& key = line.words[0];
        if (key == "sample") {
            expectArgs(line, 1);
            const std::string& k = line.words[1];
            if (k == "oneshot")
                instDef.kind = SampleKind::OneShot;
            else if (k == "forward")
                instDef.kind = SampleKind::Forward;
            else if (k == "pingpong")
                instDef.kind = SampleKind::PingPong;
            else
                throw ParamError(line.number, "sample is 'oneshot', 'forward' or 'pingpong'");
        } else if (key == "bits") {
            int bits = intArg(line, 8, 16);
            if (bits != 8 && bits != 16) throw ParamError(line.number, "bits are 8 or 16");
            instDef.sixteenBit = bits == 16;
        } else if (key == "root") {
            expectArgs(line, 1);
            instDef.rootNote = noteIndex(line.words[1]);
            if (instDef.rootNote < 0)
                throw ParamError(line.number, "'" + line.words[1] + "' is not a note");
        } else if (key == "volume")
            instDef.volume = intArg(line, 0, 64);
        else if (key == "panning")
            instDef.panning = intArg(line, 0, 255);
        else if (key == "fadeout")
            instDef.fadeout = intArg(line, 0, 4095);
        else if (key == "envelope")
            instDef.envelope = envelope(line);
        else if (key == "sustain")
            instDef.sustainPoint = pointArg(line, instDef, 1);
        else if (key == "envloop") {
            expectArgs(line, 2);
            // Both ends are zero-based point numbers. Equal ends are accepted, giving a loop that
            // holds one point.
            instDef.loopStartPoint = pointNumber(line, instDef, line.words[1]);
            instDef.loopEndPoint = pointNumber(line, instDef, line.words[2]);
            if (instDef.loopEndPoint < instDef.loopStartPoint)
                throw ParamError(line.number, "the envelope loop ends before it starts");
        } else if (key == "autovibrato") {
            expectArgs(line, 4);
            static const char* kTypes[] = {"sine", "square", "rampdown", "rampup"};
            // -1 marks "not found" during the search. Otherwise the position in kTypes becomes the
            // stored waveform number, so the order of that table must not change.
            instDef.vibratoType = -1;
            for (int i = 0; i < 4; ++i)
                if (line.words[1] == kTypes[i]) instDef.vibratoType = i;
            if (instDef.vibratoType < 0)
                throw ParamError(line.number, "unknown vibrato waveform '" + line.words[1] + "'");
            instDef.vibratoSweep = parseInt(line.words[2], line.number, 0, 255);
            instDef.vibratoDepth = parseInt(line.words[3], line.number, 0, 15);
            instDef.vibratoRate = parseInt(line.words[4], line.number, 0, 63);
        } else if (key == "cycles") {
            expectArgs(line, 1);
            instDef.cycles = parseReal(line.words[1], line.number);
        } else if (key == "partials") {
            if (line.words.size() < 2) throw ParamError(line.number, "'partials' needs amplitudes");
            // A second 'partials' line replaces the first instead of adding harmonics after it.
            instDef.partials.clear();
            for (size_t i = 1; i < line.words.size(); ++i)
                instDef.partials.push_back(parseReal(line.words[i], line.number));
        } else if (key == "chorus") {
            expectArgs(line, 2);
            instDef.chorusCents = parseReal(line.words[1], line.number);
            instDef.chorusLevel = parseReal(line.words[2], line.number);
        } else
            return false;
        return true;
    }

    static std::vector<XmEnvelopePoint> envelope(const ParamLine& line) {
        // The key itself is word 0, so 13 words make 12 points, the most that writeInstrument
        // accepts.
        if (line.words.size() < 2 || line.words.size() > 13)
            throw ParamError(line.number, "an envelope has 1..12 tick:value points");
        std::vector<XmEnvelopePoint> points;
        for (size_t i = 1; i < line.words.size(); ++i) {
            const std::string& w = line.words[i];
            size_t colon = w.find(':');
            if (colon == std::string::npos)
                throw ParamError(line.number, "'" + w + "' is not a tick:value point");
            XmEnvelopePoint p;
            p.tick = static_cast<uint16_t>(parseInt(w.substr(0, colon), line.number, 0, 324));
            p.value = static_cast<uint16_t>(parseInt(w.substr(colon + 1), line.number, 0, 64));
            // Equal ticks are refused as well as falling ones, so neighbouring points lie at least
            // one tick apart. The first point may have any tick in range.
            if (!points.empty() && p.tick <= points.back().tick)
                throw ParamError(line.number, "envelope ticks must rise ('" + w + "')");
            points.push_back(p);
        }
        return points;
    }

    static int pointNumber(const ParamLine& line, const InstrumentSpec& instDef,
                           const std::string& w) {
        // Point numbers are checked against the envelope read so far, so the envelope line must
        // come first. With three points the valid numbers are 0..2; without this test an empty
        // envelope would give an upper limit of -1.
        if (instDef.envelope.empty())
            throw ParamError(line.number, "'" + line.words[0] + "' needs an envelope first");
        return parseInt(w, line.number, 0, static_cast<int>(instDef.envelope.size()) - 1);
    }

    static int pointArg(const ParamLine& line, const InstrumentSpec& instDef, size_t count) {
        expectArgs(line, count);
        return pointNumber(line, instDef, line.words[1]);
    }

    void readPattern(const ParamLine& head) {
        if (head.words.size() != 3) throw ParamError(head.number, "write 'pattern NAME ROWS'");
        const std::string& name = head.words[1];
        if (patternNames_.count(name))
            throw ParamError(head.number, "pattern '" + name + "' is defined twice");
        // Orders store pattern indices in one byte, so 255 is the highest index that can be named.
        if (song_.patterns.size() == 256) throw ParamError(head.number, "more than 256 patterns");
        XmPattern pattern;
        pattern.rows = parseInt(head.words[2], head.number, 1, 256);
        // All cells start empty, so rows left out of the score need no further handling.
        pattern.cells.assign(static_cast<size_t>(pattern.rows * song_.channels), XmCell{});
        int nextRow = 0;
        // A pattern has no closing word. It ends at the first line that does not start with a
        // decimal number, and that line is left unread for read() to handle.
        while (pos_ < lines_.size() && isDecimal(lines_[pos_].words[0])) {
            const ParamLine& line = lines_[pos_++];
            int row = parseInt(line.words[0], line.number, 0, pattern.rows - 1);
            // nextRow is the lowest row still allowed. After row 4 it is 5, so a second row 4 is
            // refused while a jump to row 8 is fine.
            if (row < nextRow)
                throw ParamError(line.number, "row " + line.words[0] + " is out of order");
            nextRow = row + 1;
            // Cells are row-major: with 8 channels, row 3 starts at cell 24.
            readRow(line, &pattern.cells[static_cast<size_t>(row * song_.channels)]);
        }
        // The index is taken before the push, so it is the position the new pattern is about to
        // occupy.
        patternNames_[name] = static_cast<int>(song_.patterns.size());
        song_.patterns.push_back(std::move(pattern));
    }

    void readRow(const ParamLine& line, XmCell* cells) {
        // Starting with one group lets a row omit its leading bar. "00 | a | b |" splits into an
        // empty group, a, b and another empty group, and trimming leaves two cells. Empty groups
        // in the middle survive and fail readCell's four-field check.
        std::vector<std::vector<std::string>> groups(1);
        for (size_t i = 1; i < line.words.size(); ++i) {
            if (line.words[i] == "|")
                groups.emplace_back();
            else
                groups.back().push_back(line.words[i]);
        }
        // Bars before the first cell and after the last one are optional.
        if (groups.front().empty()) groups.erase(groups.begin());
        // The trim above may have removed the sole group, as for a line with just a row number,
        // and back() needs a non-empty vector.
        if (!groups.empty() && groups.back().empty()) groups.pop_back();
        if (groups.size() != static_cast<size_t>(song_.channels))
            throw ParamError(line.number, "the row has " + std::to_string(groups.size()) +
                                              " cells, the song has " +
                                              std::to_string(song_.channels) + " channels");
        for (size_t c = 0; c < groups.size(); ++c)
            cells[c] = readCell(line.number, c + 1, groups[c]);
    }

    XmCell readCell(int line, size_t channel, const std::vector<std::string>& f) {
        std::string where = "channel " + std::to_string(channel) + ": ";
        if (f.size() != 4)
            throw ParamError(line, where + "a cell is note, instrument, volume and effect");
        // A fresh cell is all zeros, which is the stored form of "none", so fields written as dots
        // need no assignment.
        XmCell cell;
        if (f[0] == "===")
            cell.note = 97;
        else if (f[0] != "...") {
            int n = noteIndex(f[0]);
            if (n < 0) throw ParamError(line, where + "'" + f[0] + "' is not a note");
            // Stored notes start at 1 because 0 means none: C-4 has index 48 and is stored as 49.
            // The highest, B-7, becomes 96, just below the key-off value 97.
            cell.note = static_cast<uint8_t>(n + 1);
        }
        if (f[1] != "..") {
            // Tested before parseInt so that the message can name the channel.
            if (!isDecimal(f[1]))
                throw ParamError(line, where + "'" + f[1] + "' is not an instrument number");
            int inst = parseInt(f[1], line, 1, 128);
            if (inst > static_cast<int>(song_.instruments.size()))
                throw ParamError(line,
                                 where + "instrument " + f[1] + " is not defined before this row");
            cell.instrument = static_cast<uint8_t>(inst);
        }
        cell.volume = volumeColumn(line, where, f[2]);
        if (f[3] != "...") {
            const std::string& e = f[3];
            // A field that is not exactly three characters long leaves both digits at -1 and is
            // rejected below.
            int hi = e.size() == 3 ? hexDigit(e[1]) : -1, lo = e.size() == 3 ? hexDigit(e[2]) : -1;
            char k = e.empty() ? 0 : e[0];
            // The effect character must be a digit or an upper-case letter, while its parameter
            // may use either case. "A0F" gives effect 10 with parameter 15, and "037" gives effect
            // 0 with parameter 0x37.
            int number = (k >= '0' && k <= '9')   ? k - '0'
                         : (k >= 'A' && k <= 'Z') ? k - 'A' + 10
                                                  : -1;
            if (number < 0 || hi < 0 || lo < 0)
                throw ParamError(line, where + "'" + e + "' is not an effect");
            cell.effect = static_cast<uint8_t>(number);
            cell.param = static_cast<uint8_t>(hi * 16 + lo);
        }
        return cell;
    }

    static uint8_t volumeColumn(int line, const std::string& where, const std::string& w) {
        if (w == "...") return 0;
        static const std::string kLetters = "dcbauhplrg"; // 0x60 .. 0xF0
        // Parsing happens just for three characters ending in two digits, so std::stoi cannot
        // throw, and a value of 0 or more proves that w[0] exists.
        int value = (w.size() == 3 && isDecimal(w.substr(1))) ? std::stoi(w.substr(1)) : -1;
        // Volumes start at 0x10, which keeps v00 distinct from an empty field: v48 is stored as
        // 0x40 and v64 as 0x50.
        if (value >= 0 && w[0] == 'v' && value <= 64) return static_cast<uint8_t>(0x10 + value);
        // A letter's position in kLetters picks the high four bits and the value fills the low
        // four. "p08" has position 6 and gives 0xC8. Values above 15 are refused because they
        // would spill into the next command.
        size_t k = w.empty() ? std::string::npos : kLetters.find(w[0]);
        if (value >= 0 && value <= 15 && k != std::string::npos)
            return static_cast<uint8_t>(0x60 + 0x10 * k + static_cast<size_t>(value));
        throw ParamError(line, where + "'" + w + "' is not a volume command");
    }

    // Several order lines add up to one list. The line number is kept with each name for the
    // lookup error in finish().
    void readOrder(const ParamLine& line) {
        if (line.words.size() < 2) throw ParamError(line.number, "'order' needs pattern names");
        for (size_t i = 1; i < line.words.size(); ++i)
            orderNames_.emplace_back(line.number, line.words[i]);
    }

    void finish() {
        if (song_.instruments.empty()) throw ParamError(0, "the score defines no instrument");
        if (orderNames_.empty()) throw ParamError(0, "the score has no 'order'");
        // Entry 256 is the first one too many, so the message points at the line that crossed the
        // limit.
        if (orderNames_.size() > 256)
            throw ParamError(orderNames_[256].first, "more than 256 order positions");
        for (const auto& [line, name] : orderNames_) {
            auto it = patternNames_.find(name);
            if (it == patternNames_.end())
                throw ParamError(line, "no pattern is named '" + name + "'");
            song_.orders.push_back(static_cast<uint8_t>(it->second));
        }
        // Positions count from 0. The default restart of 0 passes, since the list is known to be
        // non-empty here.
        if (song_.restart >= static_cast<int>(song_.orders.size()))
            throw ParamError(restartLine_, "the restart position lies past the order list");
    }

    std::vector<ParamLine> lines_;
    // Index of the next unread line, shared by read() and the block readers.
    size_t pos_ = 0;
    XmModule song_;
    // Pattern name to its index in song_.patterns. It also tells read() whether the channel count
    // is already fixed.
    std::map<std::string, int> patternNames_;
    std::vector<std::pair<int, std::string>> orderNames_;
    int restartLine_ = 0;
};

} // namespace

XmModule parseScore(const std::string& text) {
    return ScoreReader(text).read();
}
