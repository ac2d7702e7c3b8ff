// SPDX-License-Identifier: MIT
// The sound bank: eleven numbered slots, each holding one sound loaded at
// start-up from the settings' sound paths. Files ending in .xm or .mod (any
// letter case) become music streams (YMod), every other file a sampled
// effect (WrappedSample). Game code plays, adjusts and stops sounds by number.
//
// GmMain creates the bank after the graphics and before the input devices,
// refreshes it once per main-loop pass and destroys it at exit.
#pragma once

#include <allegro.h>

class WrappedSample;

struct SoundSlot {
    int volume;    // 0..255, passed to every play and adjust
    int pan;       // 0 left .. 255 right
    int frequency; // 1000 = the sound's own pitch and speed
    WrappedSample* sample;
};

class GmSound {
  public:
    static constexpr int kSlotCount = 11;

    // The bank with every loadable slot filled, or null when the sound
    // driver cannot be installed. The game asks Allegro to pick the driver;
    // headless tests pass DIGI_NONE.
    static GmSound* createN(int digiDriver = DIGI_AUTODETECT);

    GmSound() = default;
    ~GmSound();

    // 0, or the negative result of install_sound.
    int init(int digiDriver);
    // Empties the slot, then loads path into it. 0, or -1 when it cannot be loaded.
    int loadSlot(int index, const char* path);
    // The slot record, or null for an empty slot or an index out of range.
    SoundSlot* getSlot(int index);
    // Plays the slot with its volume, pan and frequency; -3 for an empty slot.
    int play(int index, int loop);
    void adjust(int index, int loop);
    void stopAll();
    // Once per frame: music streams render their next buffer when due.
    void refresh();
    // Silences everything while a game is paused (true) and brings the music
    // back (false): the music stops where it is, effects still sounding are
    // cut off. The global volume is left alone: Allegro's ALSA driver sets it
    // on the sound card's mixer, which would outlive a crash while paused.
    // Holding twice, or releasing what is not held, changes nothing.
    void hold(bool held);

  private:
    void emptySlot(int index);

    SoundSlot* slots[kSlotCount] = {};
    bool held_ = false;
};
