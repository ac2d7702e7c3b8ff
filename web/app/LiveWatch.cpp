// SPDX-License-Identifier: MIT
#include "app/LiveWatch.h"

#include <algorithm>
#include <cmath>

namespace {
// Faster than this a frame of the page would take too long: a catching-up
// frame draws one pass (WebFrameControl), but runs the others' updates, at
// the ceiling of 512 tasks about 0.4 ms a pass in the page.
constexpr double kFastest = 128.0;
constexpr double kSlowest = 0.5;
} // namespace

void LiveWatch::hold(long long frame) {
    active_ = true;
    hold_ = frame;
}

void LiveWatch::speed(double framesPerFrame) {
    if (!std::isfinite(framesPerFrame)) return;
    speed_ = std::clamp(framesPerFrame, kSlowest, kFastest);
}

void LiveWatch::stop() {
    *this = LiveWatch();
}

int LiveWatch::passes(int asked, long long counted) {
    if (!active_ || asked <= 0) return asked;
    owed_ += speed_ * asked;
    int passes = static_cast<int>(owed_);
    owed_ -= passes;
    if (hold_ >= 0 && counted + passes > hold_) {
        passes = static_cast<int>(std::max(0LL, hold_ - counted));
        // Waiting for the stream owes nothing: the page's speed decides again.
        owed_ = 0;
    }
    return passes;
}
