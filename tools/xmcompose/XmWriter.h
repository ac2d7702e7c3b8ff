// SPDX-License-Identifier: MIT
// Writes an XmModule as an XM file image (format version 0x0104, as the
// common trackers write it): header, packed patterns, instruments with their
// sample headers and delta-encoded sample data.
//
// Called by xmcompose; the tests parse its output back.
#pragma once

#include "XmModule.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

class XmWriteError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws XmWriteError when the module breaks a limit of the format (channel,
// pattern, instrument or sample counts, order list length, loop past the end).
std::vector<uint8_t> writeXm(const XmModule& module);
