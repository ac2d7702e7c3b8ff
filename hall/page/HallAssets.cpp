// SPDX-License-Identifier: MIT
#include "page/HallAssets.h"

#include <map>

// Builds every asset's shared body on the first call, in a static map whose initialization the
// language runs once even with several threads; later calls only look names up, and an unknown
// name gives null.
std::shared_ptr<const StaticBody> hallAsset(const std::string& name) {
    static const std::map<std::string, std::shared_ptr<const StaticBody>> bodies = [] {
        std::map<std::string, std::shared_ptr<const StaticBody>> made;
        for (std::size_t i = 0; i < kHallAssetFileCount; ++i)
            made[kHallAssetFiles[i].name] =
                makeStaticBody(kHallAssetFiles[i].name, std::string(kHallAssetFiles[i].text));
        return made;
    }();
    const auto found = bodies.find(name);
    return found == bodies.end() ? nullptr : found->second;
}
