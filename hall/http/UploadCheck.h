// SPDX-License-Identifier: MIT
// The checks an upload passes before it is stored: the player's name and the
// log file, both untrusted. Pure apart from the game's loader, which reads the
// log from an in-memory file (nothing is written to disk) and is run one
// upload at a time because it sets the game's global settings and random
// streams.
//
// Called by the upload handler (HallServer) and the upload fuzz target.
#pragma once

#include "app/ReplayVerification.h"

#include <cstddef>
#include <optional>
#include <string>

// The largest log accepted, and the largest request body read at all: the
// log plus room for the name and the form's boundaries and headers.
constexpr std::size_t kMaxLogBytes = 2u << 20;
constexpr std::size_t kMaxUploadBodyBytes = kMaxLogBytes + (64u << 10);
constexpr std::size_t kMaxNameCharacters = 24;

struct UploadCheck {
    int status = 0;            // 0 when the upload may be stored, else the HTTP status
    std::string error;         // why not
    std::string name;          // the trimmed name
    long long eventFrames = 0; // the frames the log's events span (LogCheck)
};

// The name trimmed of surrounding white space when it is 1 to 24 printable
// characters of valid UTF-8, else nothing (and why in reason).
std::optional<std::string> cleanPlayerName(const std::string& raw, std::string& reason);

// The game's loader on bytes: reason empty when it accepts them as a replay
// log, with the frames their events span.
LogCheck checkLogWithGameLoader(const std::string& bytes);

// Both form fields, each absent when the form lacked it: the name first, then
// the log's size (413 over kMaxLogBytes), emptiness and the game's loader (400).
UploadCheck checkUpload(const std::optional<std::string>& name,
                        const std::optional<std::string>& log);
