// SPDX-License-Identifier: MIT
// A 64-bit running hash of game state, fed field by field by the tasks'
// hashState hooks (and by hashWorld) so that two runs of one replay can be
// compared frame by frame. FNV-1a over the bytes of each value: cheap, and
// the same on every build of the same machine word order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class StateHasher {
  public:
    void addBytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            value_ ^= bytes[i];
            value_ *= 1099511628211ull;
        }
    }
    // Values go in as 32 bits so that int and fixed hash alike everywhere.
    void add(int32_t v) { addBytes(&v, sizeof v); }
    void add(uint32_t v) { addBytes(&v, sizeof v); }
    void add(bool v) { add(static_cast<int32_t>(v)); }
    // The text up to its NUL, then a separator so "ab"+"c" differs from "a"+"bc".
    void addText(const char* text) {
        addBytes(text, std::strlen(text));
        add(static_cast<int32_t>(-1));
    }
    template <class... Values> void addAll(Values... values) { (add(values), ...); }

    uint64_t value() const { return value_; }

  private:
    uint64_t value_ = 1469598103934665603ull;
};
