// SPDX-License-Identifier: MIT
// Times passes phase by phase: told by GmMain when each phase of a pass ends,
// it keeps the time of every pass and of its update (reap, tasks, camera),
// draw (every task, the glow filter included) and collision phases, and gives
// mean, 99th percentile and maximum in microseconds. Used by qbreplay's
// timedemo and by the benchmarks.
#pragma once

#include "core/GmMain.h"

#include <chrono>
#include <cstdio>
#include <vector>

class PassTimer final : public PassObserver {
  public:
    enum Column { PASS, UPDATE, DRAW, COLLIDE, kColumns };

    // Starts the clock of the next pass.
    void passStarting();
    void phaseDone(Phase phase) override;
    // Keeps (or drops) the times of the pass that just ended.
    void keepPass(bool keep);

    struct Figures {
        size_t passes = 0;
        double meanUs = 0;
        double p99Us = 0;
        double maxUs = 0;
    };
    Figures figures(Column column) const;
    // The whole time of the pass that ended last.
    double lastPassUs() const { return current_[PASS]; }

    // One line per column, "timedemo phase=NAME passes=N mean_us=.. p99_us=.. max_us=..".
    void report(std::FILE* out) const;

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_;
    Clock::time_point last_;
    double current_[kColumns] = {};
    std::vector<double> samples_[kColumns];
};
