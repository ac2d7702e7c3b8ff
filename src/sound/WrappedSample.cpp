// SPDX-License-Identifier: MIT
#include "sound/WrappedSample.h"

#include "core/RegularFile.h"

#include <cstdio>

WrappedSample* WrappedSample::createN(const char* path) {
    return createLoadedSound<WrappedSample>(path);
}

WrappedSample::~WrappedSample() {
    if (sample) destroy_sample(sample);
    sample = nullptr;
}

void WrappedSample::storeSettings(int volume, int pan, int frequency, int loop) {
    iVolume = volume;
    iPan = pan;
    iFrequency = frequency;
    iLoop = loop;
}

int WrappedSample::play(int volume, int pan, int frequency, int loop) {
    storeSettings(volume, pan, frequency, loop);
    stop();
    return play_sample(sample, volume, pan, frequency, loop);
}

void WrappedSample::adjust(int volume, int pan, int frequency, int loop) {
    storeSettings(volume, pan, frequency, loop);
    adjust_sample(sample, volume, pan, frequency, loop);
}

void WrappedSample::refresh() {}

void WrappedSample::hold(bool held) {
    if (held) stop();
}

void WrappedSample::stop() {
    stop_sample(sample);
}

int WrappedSample::load(const char* path) {
    // Allegro's loader opens whatever it is given; a pipe or device in its
    // place would block start-up or never end, so only regular files reach it.
    FILE* check = path ? openRegularFile(path) : nullptr;
    if (!check) return -1;
    std::fclose(check);
    sample = load_sample(path);
    return sample ? 0 : -1;
}

int WrappedSample::reserved() {
    return -1;
}
