// SPDX-License-Identifier: MIT
// One sound of the sound bank: a sampled effect played by Allegro's digital
// mixer. The music stream (YMod) derives from it and overrides every
// operation, so the bank treats both kinds alike.
//
// Created by GmSound::loadSlot through createN; owned by its slot.
#pragma once

#include <allegro.h>

#include <new>

class WrappedSample {
  public:
    // A sample loaded from a WAV or VOC file, or null when it cannot be loaded.
    static WrappedSample* createN(const char* path);

    WrappedSample() = default;
    virtual ~WrappedSample();

    // Restarts the sound: stops every voice playing it, then starts one.
    // Returns the voice number, or Allegro's negative result without a voice.
    virtual int play(int volume, int pan, int frequency, int loop);
    // Changes the settings of the voice playing the sound, if any.
    virtual void adjust(int volume, int pan, int frequency, int loop);
    // Called once per frame; samples need nothing.
    virtual void refresh();
    virtual void stop();
    // Holds a playing sound where it is (true) and lets it go on (false).
    // An effect is short and not worth resuming: holding it cuts it off.
    virtual void hold(bool held);
    // 0 when loaded, -1 when not.
    virtual int load(const char* path);
    // Reserved operation; always -1.
    virtual int reserved();

    int iVolume = 0;
    int iPan = 128;
    int iFrequency = 1000;
    int iLoop = 0;
    SAMPLE* sample = nullptr;

  protected:
    void storeSettings(int volume, int pan, int frequency, int loop);
};

// The creation shared by every kind of sound: allocate, construct, load from
// path; null when memory is short or the file cannot be loaded.
template <class Sound> Sound* createLoadedSound(const char* path) {
    Sound* sound = new (std::nothrow) Sound();
    if (!sound) return nullptr;
    if (sound->load(path) != 0) {
        delete sound;
        return nullptr;
    }
    return sound;
}
