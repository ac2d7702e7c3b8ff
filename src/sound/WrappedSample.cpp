#include "sound/WrappedSample.h"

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

void WrappedSample::stop() {
    stop_sample(sample);
}

int WrappedSample::load(const char* path) {
    sample = path ? load_sample(path) : nullptr;
    return sample ? 0 : -1;
}

int WrappedSample::reserved() {
    return -1;
}
