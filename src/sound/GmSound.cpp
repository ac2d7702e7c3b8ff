// SPDX-License-Identifier: MIT
#include "sound/GmSound.h"

#include "core/GmSettings.h"
#include "sound/WrappedSample.h"
#include "sound/YMod.h"

#include <cstdio>
#include <new>

GmSound* GmSound::createN(int digiDriver) {
    GmSound* bank = new (std::nothrow) GmSound();
    if (!bank) return nullptr;
    // On failure the destructor still walks every slot; they start out null, so emptySlot skips
    // those never filled.
    if (bank->init(digiDriver) != 0) {
        delete bank;
        return nullptr;
    }
    return bank;
}

GmSound::~GmSound() {
    for (int i = 0; i < kSlotCount; ++i) emptySlot(i);
}

void GmSound::emptySlot(int index) {
    SoundSlot* slot = slots[index];
    if (!slot) return;
    // Stopped while the sample still exists, since stop works on its data; the slot record goes
    // last because it holds the pointer.
    slot->sample->stop();
    delete slot->sample;
    delete slot;
    slots[index] = nullptr;
}

int GmSound::init(int digiDriver) {
    // Allegro takes voice reservations only before install_sound; this asks for one digital voice
    // per slot and no MIDI voices.
    reserve_voices(kSlotCount, 0);
    int result = install_sound(digiDriver, MIDI_NONE, nullptr);
    if (result < 0) {
        std::printf("ERROR: %d returned @ %s\n", result,
                    "install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL)");
        return result;
    }
    // The -1 leaves the MIDI volume unchanged.
    set_volume(255, -1);
    // A sound that fails to load is only reported: its slot stays null, play answers -3 for it,
    // and init still returns 0.
    for (int i = 0; i < kSlotCount; ++i) {
        const char* path = gSettings->samplePath[i];
        if (loadSlot(i, path) == 0)
            std::printf("%s \n", path);
        else
            std::printf("failed to open %s \n", path);
    }
    return 0;
}

int GmSound::loadSlot(int index, const char* path) {
    if (index < 0 || index >= kSlotCount || !path) return -1;
    // Emptied before loading, so a failed load leaves the slot silent instead of keeping the old
    // sound.
    emptySlot(index);
    const char* ext = get_extension(path);
    bool module = ustricmp(ext, "xm") == 0 || ustricmp(ext, "mod") == 0;
    WrappedSample* sound = module ? YMod::createN(path) : WrappedSample::createN(path);
    if (!sound) return -1;
    SoundSlot* slot = new (std::nothrow) SoundSlot{255, 128, 1000, sound};
    if (!slot) {
        // The slot would have owned the sound; without one it must be freed here.
        delete sound;
        return -1;
    }
    slots[index] = slot;
    return 0;
}

SoundSlot* GmSound::getSlot(int index) {
    if (index < 0 || index >= kSlotCount) return nullptr;
    return slots[index];
}

int GmSound::play(int index, int loop) {
    SoundSlot* slot = getSlot(index);
    if (!slot) return -3;
    // An effect returns its voice number, a music stream 0.
    return slot->sample->play(slot->volume, slot->pan, slot->frequency, loop);
}

void GmSound::adjust(int index, int loop) {
    SoundSlot* slot = getSlot(index);
    // Changes made to the record from getSlot reach a sounding voice only through this call.
    if (slot) slot->sample->adjust(slot->volume, slot->pan, slot->frequency, loop);
}

void GmSound::stopAll() {
    for (SoundSlot* slot : slots)
        if (slot) slot->sample->stop();
}

void GmSound::refresh() {
    for (SoundSlot* slot : slots)
        if (slot) slot->sample->refresh();
}

void GmSound::hold(bool held) {
    if (held == held_) return;
    // Only filters repeated calls; play does not consult it.
    held_ = held;
    for (SoundSlot* slot : slots)
        if (slot) slot->sample->hold(held);
}
