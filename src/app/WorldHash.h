// SPDX-License-Identifier: MIT
// One 64-bit value standing for the whole world after a pass: every task in
// list order (its run-time type and the fields its hashState feeds), the
// task count, the camera, the four random streams and the score. Two runs of
// one replay give equal values frame by frame; the first frame that differs
// pins a desync. Called by the replay runner's checksums and the tests.
//
// checksumLine is the line qbreplay's --checksums writes after a frame of
// play, "FRAME TASKS HASH" (the hash in 16 hex digits), without its line
// break; the browser build's trail holds the same lines.
#pragma once

#include <cstdint>
#include <string>

class GmMain;

uint64_t hashWorld(const GmMain& main);
std::string checksumLine(long long frame, const GmMain& main);
