// SPDX-License-Identifier: MIT
#include "app/PassTimer.h"

#include <algorithm>
#include <numeric>

namespace {
double microseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}
} // namespace

void PassTimer::passStarting() {
    start_ = last_ = Clock::now();
}

// Phases run from the previous mark, the whole pass from its start. With marks at 300, 900, 1000
// and 1100 us after the start, update is 300, draw 600, collide 100 and pass 1100, so the three
// phases need not add up to the pass.
void PassTimer::phaseDone(Phase phase) {
    const Clock::time_point now = Clock::now();
    switch (phase) {
    case UPDATED:
        current_[UPDATE] = microseconds(now - last_);
        break;
    case DRAWN:
        current_[DRAW] = microseconds(now - last_);
        break;
    case COLLIDED:
        current_[COLLIDE] = microseconds(now - last_);
        break;
    case PASS_DONE:
        current_[PASS] = microseconds(now - start_);
        break;
    }
    // The same reading ends one phase and starts the next, so no time falls between them.
    last_ = now;
}

void PassTimer::keepPass(bool keep) {
    if (!keep) return;
    // All columns grow together, so each holds the same passes.
    for (int c = 0; c < kColumns; ++c) samples_[c].push_back(current_[c]);
}

PassTimer::Figures PassTimer::figures(Column column) const {
    Figures result;
    // Sorts a copy, so the samples keep the order of their passes.
    std::vector<double> sorted = samples_[column];
    if (sorted.empty()) return result;
    std::sort(sorted.begin(), sorted.end());
    result.passes = sorted.size();
    result.meanUs = std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
    // The nearest-rank 99th percentile.
    const size_t rank = std::max<size_t>((sorted.size() * 99 + 99) / 100, 1);
    // Ranks count from 1: 200 samples give 19899 / 100 = 198, hence index 197; 50 samples give
    // rank 50, the maximum.
    result.p99Us = sorted[std::min(sorted.size(), rank) - 1];
    result.maxUs = sorted.back();
    return result;
}

void PassTimer::report(std::FILE* out) const {
    // Indexed by Column, so the names must keep the order of that enum.
    static const char* const names[kColumns] = {"pass", "update", "draw", "collide"};
    for (int c = 0; c < kColumns; ++c) {
        const Figures f = figures(static_cast<Column>(c));
        if (f.passes == 0) continue;
        std::fprintf(out, "timedemo phase=%s passes=%zu mean_us=%.2f p99_us=%.2f max_us=%.2f\n",
                     names[c], f.passes, f.meanUs, f.p99Us, f.maxUs);
    }
}
