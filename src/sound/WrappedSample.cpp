#include "sound/WrappedSample.h"

#include <new>

WrappedSample* WrappedSample::createN(const char* path) {
    WrappedSample* s = new (std::nothrow) WrappedSample();
    if (!s) return nullptr;
    if (s->load(path) != 0) {
        delete s;
        return nullptr;
    }
    return s;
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
