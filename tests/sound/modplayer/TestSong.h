// SPDX-License-Identifier: MIT
// Small songs built directly in the song model, for the playback, effect and
// mixer tests: patterns, one-sample instruments and sample frames are set up
// in code, then played tick by tick through MOD__Render.
#pragma once

#include "sound/modplayer/ModPlayer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

class TestSong {
  public:
    // An empty song of one type with `channels` channels: pattern 0 of `rows`
    // rows as its only order position, speed 6, tempo 125.
    TestSong(int songType, int channels, int rows = 64) : ctx_(MOD__Create()) {
        ctx_->songType = songType;
        ctx_->numChannels = channels;
        ctx_->initSpeed = 6;
        ctx_->initTempo = 125;
        ctx_->flags = songType == MOD_SONG_XM ? MOD_FLAG_LINEAR : 0;
        addPattern(0, rows);
        setOrders({0});
        MOD__Reset(ctx_);
    }
    ~TestSong() { MOD__Free(ctx_); }
    TestSong(const TestSong&) = delete;
    TestSong& operator=(const TestSong&) = delete;

    ModContext* ctx() { return ctx_; }
    ModChannel& channel(int c) { return ctx_->channels[c]; }

    void addPattern(int index, int rows) {
        auto* p = static_cast<ModPattern*>(std::calloc(1, sizeof(ModPattern)));
        p->rows = rows;
        p->cells = static_cast<ModCell*>(std::calloc(size_t(rows) * ctx_->numChannels, 5));
        std::free(ctx_->patterns[index] ? ctx_->patterns[index]->cells : nullptr);
        std::free(ctx_->patterns[index]);
        ctx_->patterns[index] = p;
        if (index >= ctx_->numPatterns) ctx_->numPatterns = index + 1;
    }

    void setOrders(std::vector<int> orders) {
        ctx_->songLength = int(orders.size());
        for (size_t i = 0; i < orders.size(); ++i) ctx_->orders[i] = uint8_t(orders[i]);
    }

    // Writes a cell; effect numbers as stored (0..35), notes 1..96 or 97.
    void put(int pattern, int row, int ch, int note, int instrument, int volCmd = 0, int effect = 0,
             int param = 0) {
        ModCell& c = ctx_->patterns[pattern]->cells[row * ctx_->numChannels + ch];
        c = ModCell{uint8_t(note), uint8_t(instrument), uint8_t(volCmd), uint8_t(effect),
                    uint8_t(param)};
    }

    // Instrument `number` (1-based) with one sample playing on every note.
    // 8-bit frames unless `wide`; `loopLength` 0 leaves the sample unlooped,
    // with the fade-out tail and guard frame the loaders would add.
    ModInstrument& addInstrument(int number, const std::vector<int>& frames, bool wide = false,
                                 int loopStart = 0, int loopLength = 0, int defVolume = 64) {
        auto* inst = static_cast<ModInstrument*>(std::calloc(1, sizeof(ModInstrument)));
        auto* s = static_cast<ModSample*>(std::calloc(1, sizeof(ModSample)));
        int length = int(frames.size());
        std::vector<int> all = frames;
        if (loopLength > 0) {
            length = loopStart + loopLength;
            all.resize(size_t(length));
            all.push_back(all[size_t(loopStart)]);
            s->mixFlags = MOD_MIX_PLAYABLE | MOD_MIX_LOOPED;
        } else {
            long v = (all.empty() ? 0 : all.back()) * 4096L;
            for (int i = 0; i < 256; ++i, v -= v >> 6) all.push_back(int(v >> 12));
            length += 255;
            s->mixFlags = MOD_MIX_PLAYABLE;
        }
        if (wide) s->mixFlags |= MOD_MIX_16BIT;
        s->data = std::calloc(all.size(), wide ? 2 : 1);
        for (size_t i = 0; i < all.size(); ++i) {
            if (wide)
                static_cast<int16_t*>(s->data)[i] = int16_t(all[i]);
            else
                static_cast<int8_t*>(s->data)[i] = int8_t(all[i]);
        }
        s->length = length;
        s->loopStart = loopLength > 0 ? loopStart : 0;
        s->loopLength = loopLength;
        s->defVolume = defVolume;
        s->defPan = 128;
        inst->numSamples = 1;
        for (ModSample*& ns : inst->noteSample) ns = s;
        std::free(ctx_->samples[number - 1][0] ? ctx_->samples[number - 1][0]->data : nullptr);
        std::free(ctx_->samples[number - 1][0]);
        std::free(ctx_->instruments[number - 1]);
        ctx_->samples[number - 1][0] = s;
        ctx_->instruments[number - 1] = inst;
        if (number > ctx_->numInstruments) ctx_->numInstruments = number;
        return *inst;
    }

    ModSample& sample(int number) { return *ctx_->samples[number - 1][0]; }

    // Plays exactly one more tick: finishes the frames of the current one,
    // then renders the first frame after the next tick boundary.
    void tick() {
        if (ctx_->samplesToTick > 0) render(ctx_->samplesToTick);
        render(1);
    }

    // Renders frames and returns them as signed values, left and right.
    std::vector<int> render(int frames) {
        std::vector<uint16_t> raw(size_t(frames) * 2);
        MOD__Render(ctx_, raw.data(), frames);
        std::vector<int> out(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) out[i] = int(raw[i]) - 32768;
        return out;
    }

  private:
    ModContext* ctx_;
};
