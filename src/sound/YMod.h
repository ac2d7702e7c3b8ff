// SPDX-License-Identifier: MIT
// A tracker module (XM or MOD) as a sound of the sound bank: the module player
// renders the song into an Allegro audio stream of 8192-frame buffers,
// 16-bit stereo at 44100 Hz, topped up from the main loop through refresh.
//
// Created by GmSound::loadSlot for files ending in .xm or .mod; owns its
// module context and, while playing, its stream.
#pragma once

#include "sound/WrappedSample.h"

struct ModContext;

class YMod : public WrappedSample {
  public:
    static constexpr int kStreamFrames = 8192;
    static constexpr int kStreamRate = 44100;

    // A loaded, rewound song, or null when the file cannot be loaded.
    static YMod* createN(const char* path);

    YMod() = default;
    ~YMod() override;

    // Opens the stream if needed and renders its first buffer; playing an
    // open stream only changes the settings, it does not rewind.
    // 0, or -1 when no stream could be opened.
    int play(int volume, int pan, int frequency, int loop) override;
    // Rate 44100000 / frequency (1000 is the song's own pitch and speed),
    // loop flag and volume; the pan is stored only.
    void adjust(int volume, int pan, int frequency, int loop) override;
    // Renders one buffer when the stream has a free one.
    void refresh() override;
    // Closes the stream and rewinds the song.
    void stop() override;
    // Stops the stream's voice where it is, or starts it again: a held
    // stream neither plays nor wants new buffers, so the song resumes at the
    // note it left instead of repeating stale buffers.
    void hold(bool held) override;
    // 0; -2 path too long, not a module or no memory for the file; -5 no
    // module context; the error number when the file cannot be opened.
    int load(const char* path) override;

    ModContext* mod = nullptr;
    AUDIOSTREAM* stream = nullptr;
};
