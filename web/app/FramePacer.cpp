// SPDX-License-Identifier: MIT
#include "app/FramePacer.h"

#include <algorithm>

int FramePacer::framesAt(double nowMs) {
    if (!started_) {
        started_ = true;
        lastMs_ = nowMs;
        owedMs_ = 0;
        return 1;
    }
    const double interval = nowMs - lastMs_;
    lastMs_ = nowMs;
    // A clock that goes backwards or stands still shows nothing new.
    if (interval <= 0) return 0;
    intervals_[static_cast<size_t>(seen_ % kWindow)] = interval;
    ++seen_;

    const bool wasFollowing = followsDisplay_;
    const double median = medianInterval();
    // A hundredth of a millisecond either way: the browser's clock is coarse.
    followsDisplay_ = median >= kFastestVsyncMs - 0.01 && median <= kSlowestVsyncMs + 0.01;
    if (followsDisplay_) return 1;
    // Leaving the display's pace: count time from this frame on.
    if (wasFollowing) owedMs_ = 0;

    owedMs_ += interval;
    const int due = static_cast<int>(owedMs_ / kFrameMs);
    if (due > kMaxFrames) {
        // The backlog beyond a few frames is dropped, the fraction kept.
        owedMs_ -= kFrameMs * static_cast<int>(owedMs_ / kFrameMs);
        return kMaxFrames;
    }
    owedMs_ -= kFrameMs * due;
    return due;
}

void FramePacer::restart() {
    started_ = false;
    seen_ = 0;
    followsDisplay_ = false;
}

double FramePacer::medianInterval() const {
    const int count = std::min(seen_, kWindow);
    std::array<double, kWindow> sorted = intervals_;
    std::sort(sorted.begin(), sorted.begin() + count);
    return sorted[static_cast<size_t>(count / 2)];
}
