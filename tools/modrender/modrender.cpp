// SPDX-License-Identifier: MIT
// modrender: plays an XM or MOD file through the game's module player and
// writes what it hears to a WAV file, so a song can be heard (and compared
// with other players) outside the game.
//
//   modrender [--seconds N] [--rate HZ] INPUT OUTPUT.wav
//   modrender --help | --version
//
// Prints one line of facts about the song, renders the song once through (or
// N seconds), writes 16-bit stereo PCM and prints the rendered duration. An
// unreadable input or one that is no module gives a message and exit status 1,
// and no output file is created.
//
// "Once through" is measured as listeners and other players measure it: the
// song ends where playback first comes back to a row it has already played
// (a jump back to an earlier position, or to its own), or where it runs off
// the end of its order list. Jumps back are followed, as the game follows
// them when it loops the song; the rows a pattern loop (E6x) repeats do not
// count as played again.
#include "sound/modplayer/ModPlayer.h"

#include <QbVersion.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long kMaxInputBytes = 256L << 20;
// A safety limit (a song that kept playing new rows this long is no song
// anyone plays through), unless --seconds says otherwise.
constexpr int kDefaultMaxSeconds = 20 * 60;
constexpr int kChunkFrames = 8192;

constexpr char kUsage[] =
    "usage: modrender [--seconds N] [--rate HZ] INPUT OUTPUT.wav\n"
    "       modrender --help | --version\n"
    "Plays an XM or MOD file once through with the game's module player and\n"
    "writes it to a 16-bit stereo WAV file. The song ends where playback first\n"
    "returns to a row it has already played, or runs off its end.\n"
    "options:\n"
    "  --seconds N  stop after at most N seconds (default 1200)\n"
    "  --rate HZ    output rate in Hz, 1 to 384000 (default 44100)\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 1;
}

bool parsePositive(const char* text, long maxValue, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v <= 0 || v > maxValue) return false;
    out = v;
    return true;
}

bool readInput(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + n > size_t(kMaxInputBytes)) {
            error = "file too large";
            std::fclose(f);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) error = "read error";
    return !failed;
}

void putLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The 44-byte header of a 16-bit stereo PCM WAV file holding `frames` frames.
std::vector<uint8_t> wavHeader(int rate, uint32_t frames) {
    const uint32_t dataBytes = frames * 4;
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    putLE(h, 36 + dataBytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(h, 16, 4);
    putLE(h, 1, 2); // PCM
    putLE(h, 2, 2); // channels
    putLE(h, uint32_t(rate), 4);
    putLE(h, uint32_t(rate) * 4, 4);
    putLE(h, 4, 2); // bytes per frame
    putLE(h, 16, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    putLE(h, dataBytes, 4);
    return h;
}

const char* formatName(int songType) {
    return songType == MOD_SONG_XM ? "XM" : "MOD";
}

// Which rows of the song have been played, by order position; the rows a
// pattern loop is about to repeat are forgotten again when it jumps back.
class PlayedRows {
  public:
    // Notes that playback enters (order, row); false if it had already been
    // there, which is where the song ends.
    bool enter(const ModContext& ctx) {
        const int order = ctx.order, row = ctx.row;
        if (order == lastOrder_ && row <= lastRow_ && patternLoopFired(ctx))
            for (int r = row; r <= lastRow_; ++r) rows(order)[size_t(r)] = false;
        lastOrder_ = order;
        lastRow_ = row;
        for (int c = 0; c < MOD_MAX_CHANNELS; ++c) loopCounts_[c] = ctx.channels[c].loopCount;
        if (row < 0) return true;
        std::vector<bool>& played = rows(order);
        if (size_t(row) >= played.size()) played.resize(size_t(row) + 1, false);
        if (played[size_t(row)]) return false;
        played[size_t(row)] = true;
        return true;
    }

  private:
    std::vector<bool>& rows(int order) { return played_[size_t(order) % played_.size()]; }

    // A pattern loop's jump back is the only change of row that counts a
    // channel's loop on; a position jump clears every count.
    bool patternLoopFired(const ModContext& ctx) const {
        for (int c = 0; c < MOD_MAX_CHANNELS; ++c)
            if (ctx.channels[c].loopCount > loopCounts_[c]) return true;
        return false;
    }

    std::vector<std::vector<bool>> played_ = std::vector<std::vector<bool>>(MOD_MAX_ORDERS);
    int lastOrder_ = -1, lastRow_ = -1;
    int loopCounts_[MOD_MAX_CHANNELS] = {};
};

// How a render stopped.
enum class Stop { AtEnd, ReturnsToPlayedRow, AtLimit };

// Renders up to `maxFrames` frames, stopping before the first tick of a row
// already played or after the song has run off its end, and streams them to
// `out` as signed 16-bit little-endian samples. Returns the frames written,
// or -1 on a write error.
long renderSong(ModContext* ctx, long maxFrames, FILE* out, Stop& stop) {
    std::vector<uint16_t> buffer(size_t(kChunkFrames) * 2);
    PlayedRows played;
    long done = 0;
    stop = Stop::AtLimit;
    while (done < maxFrames) {
        // Render up to the next tick boundary at most, so that the end is
        // seen before the player rewinds; with no frames left in this tick,
        // one frame makes it process the next one.
        if (ctx->samplesToTick == 0) {
            if (ctx->ended == -1) {
                stop = Stop::AtEnd;
                break;
            }
            if (ctx->tick == 0 && !played.enter(*ctx)) {
                stop = Stop::ReturnsToPlayedRow;
                break;
            }
        }
        long n = ctx->samplesToTick > 0 ? ctx->samplesToTick : 1;
        n = std::min({n, long(kChunkFrames), maxFrames - done});
        MOD__Render(ctx, buffer.data(), int(n));
        // The player writes unsigned samples; WAV wants them signed: flip the
        // top bit of each, four samples at a time.
        for (long i = 0; i < n; i += 2) {
            uint64_t four;
            std::memcpy(&four, &buffer[size_t(2 * i)], 8);
            four ^= 0x8000800080008000u;
            std::memcpy(&buffer[size_t(2 * i)], &four, 8);
        }
        if (std::fwrite(buffer.data(), 4, size_t(n), out) != size_t(n)) return -1;
        done += n;
    }
    return done;
}

const char* loadFailure(int error) {
    switch (error) {
    case MOD_LOAD_OUT_OF_MEMORY:
        return "out of memory";
    case MOD_LOAD_TOO_LARGE:
        return "song too large";
    default:
        return "not an XM or MOD module";
    }
}

} // namespace

int main(int argc, char** argv) {
    long seconds = 0;
    long rate = 44100;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("modrender %s\n", QB_VERSION);
            return 0;
        }
        if (arg == "--seconds" || arg == "--rate") {
            if (i + 1 >= argc) return usage();
            long& target = arg == "--seconds" ? seconds : rate;
            long limit = arg == "--seconds" ? 24L * 3600 : 384000;
            if (!parsePositive(argv[++i], limit, target)) {
                std::fprintf(stderr, "modrender: %s needs a whole number from 1 to %ld\n",
                             arg.c_str(), limit);
                return 1;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) return usage();
    const char* input = paths[0];
    const char* output = paths[1];

    std::vector<uint8_t> image;
    std::string error;
    if (!readInput(input, image, error)) {
        std::fprintf(stderr, "modrender: cannot read %s: %s\n", input, error.c_str());
        return 1;
    }
    ModContext* ctx = MOD__Create();
    if (!ctx) {
        std::fprintf(stderr, "modrender: out of memory\n");
        return 1;
    }
    if (!MOD__Load(ctx, image.data(), int(image.size()))) {
        if (ctx->loadError == MOD_LOAD_NOT_MODULE)
            std::fprintf(stderr, "modrender: %s is not an XM or MOD module\n", input);
        else
            std::fprintf(stderr, "modrender: cannot load %s: %s\n", input,
                         loadFailure(ctx->loadError));
        MOD__Free(ctx);
        return 1;
    }
    std::printf("%s \"%s\": %d channels, %d patterns, %d instruments, song length %d\n",
                formatName(ctx->songType), ctx->songName, ctx->numChannels, ctx->numPatterns,
                ctx->numInstruments, ctx->songLength);

    MOD__SetRate(ctx, int(rate));
    // Jumps back are followed, as in the game; the render stops where the
    // song would repeat.
    MOD__SetLoop(ctx, -1);
    MOD__Reset(ctx);
    // A WAV file's sizes are 32-bit: at most about 4 GB of samples.
    const long maxFrames =
        std::min((seconds ? seconds : kDefaultMaxSeconds) * rate, long((UINT32_MAX - 36) / 4));

    FILE* out = std::fopen(output, "wb");
    if (!out) {
        std::fprintf(stderr, "modrender: cannot write %s: %s\n", output, std::strerror(errno));
        MOD__Free(ctx);
        return 1;
    }
    // Ticks are short (882 frames at 44100 Hz): collect them in a large
    // buffer rather than writing each one.
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    std::vector<uint8_t> header = wavHeader(int(rate), 0);
    long frames = -1;
    Stop stop = Stop::AtLimit;
    if (std::fwrite(header.data(), 1, header.size(), out) == header.size())
        frames = renderSong(ctx, maxFrames, out, stop);
    const int endOrder = ctx->order, endRow = ctx->row;
    MOD__Free(ctx);
    if (frames >= 0) {
        header = wavHeader(int(rate), uint32_t(frames));
        if (std::fseek(out, 0, SEEK_SET) != 0 ||
            std::fwrite(header.data(), 1, header.size(), out) != header.size())
            frames = -1;
    }
    if (std::fclose(out) != 0) frames = -1;
    if (frames < 0) {
        std::fprintf(stderr, "modrender: cannot write %s\n", output);
        std::remove(output);
        return 1;
    }
    std::printf("rendered %.2f seconds (%ld frames at %ld Hz)%s to %s\n", double(frames) / rate,
                frames, rate, stop == Stop::AtLimit ? ", stopped before the song's end" : "",
                output);
    if (stop == Stop::ReturnsToPlayedRow)
        std::printf("song end: playback returns to order %d, row %d\n", endOrder, endRow);
    return 0;
}
