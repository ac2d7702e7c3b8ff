// SPDX-License-Identifier: MIT
// libFuzzer target for the hall's upload checks (qbhall's UploadCheck): the
// first byte of an input is the length of the name field, the bytes after
// the name are the log file. Whatever checkUpload accepts must be a name of
// 1 to 24 printable characters of valid UTF-8, already trimmed (cleaning it
// again changes nothing), that JSON can carry and the page escapes, and a
// non-empty log of at most 2 MiB that the game's loader accepts. Any crash,
// sanitizer report, leak or broken promise is a fault.
#include "page/HallPage.h"
#include "http/UploadCheck.h"

#include "app/ReplayVerification.h"
#include "core/GmSettings.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GmSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.setDefaults();
    gSettings = &settings;
    if (size == 0) return 0;

    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    const std::string log(reinterpret_cast<const char*>(data + 1 + nameLength),
                          size - 1 - nameLength);
    const UploadCheck check = checkUpload(name, log);
    if (check.status != 0) {
        if (check.error.empty()) std::abort();
        if (check.status != 400 && check.status != 413) std::abort();
        return 0;
    }

    std::string reason;
    const std::optional<std::string> again = cleanPlayerName(check.name, reason);
    if (!again || *again != check.name || check.name.empty()) std::abort();
    if (check.name.find_first_of(std::string("\0\t\r\n\x7f", 5)) != std::string::npos) std::abort();
    size_t characters = 0;
    for (const char c : check.name)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (characters > kMaxNameCharacters) std::abort();
    // A name that JSON could not carry would throw here.
    (void)nlohmann::json(check.name).dump();
    if (htmlEscape(check.name).find_first_of("<>\"'") != std::string::npos) std::abort();

    if (log.empty() || log.size() > kMaxLogBytes) std::abort();
    if (!checkLogWithGameLoader(log).reason.empty()) std::abort();
    return 0;
}
