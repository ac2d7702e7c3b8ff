// SPDX-License-Identifier: MIT
// One 64-bit value standing for the whole world after a pass: every task in
// list order (its run-time type and the fields its hashState feeds), the
// task count, the camera, the four random streams and the score. Two runs of
// one replay give equal values frame by frame; the first frame that differs
// pins a desync. Called by the replay runner's checksums and the tests.
#pragma once

#include <cstdint>

class GmMain;

uint64_t hashWorld(const GmMain& main);
