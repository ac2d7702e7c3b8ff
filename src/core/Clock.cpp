// SPDX-License-Identifier: MIT
#include "core/Clock.h"

#include <allegro.h>

#include <atomic>

namespace {
std::atomic<int> gTickMs{0};
std::atomic<int> gCloseRequested{0};
} // namespace

int getTickMs() {
    return gTickMs.load(std::memory_order_relaxed);
}

// Wraps like the plain int it replaces would, without the signed overflow.
void onTimerTick() {
    int now = gTickMs.load(std::memory_order_relaxed);
    gTickMs.store(static_cast<int>(static_cast<unsigned>(now) + 16u), std::memory_order_relaxed);
    // Wakes frame pacing; without a sleeper this costs no system call.
    gTickMs.notify_all();
}

void requestClose() {
    gCloseRequested.store(-1, std::memory_order_relaxed);
}

int isCloseRequested() {
    return gCloseRequested.load(std::memory_order_relaxed);
}

void cancelCloseRequest() {
    gCloseRequested.store(0, std::memory_order_relaxed);
}

void yieldTimeslice() {
    rest(0);
}

void sleepUntilTickAfter(int seenMs) {
    gTickMs.wait(seenMs, std::memory_order_relaxed);
}
