// SPDX-License-Identifier: MIT
#include "gfx/FocusWatch.h"

#include <allegro.h>

#include <atomic>

namespace {
// Relaxed ordering is enough because no other data is handed over through this flag.
std::atomic<bool> gFocusLost{false};

void onSwitchOut() {
    noteFocusLost();
}
} // namespace

bool watchFocus() {
    return set_display_switch_callback(SWITCH_OUT, onSwitchOut) == 0;
}

// Reading and clearing in one exchange keeps a loss that arrives in between from being wiped out.
bool takeFocusLost() {
    return gFocusLost.exchange(false, std::memory_order_relaxed);
}

void noteFocusLost() {
    gFocusLost.store(true, std::memory_order_relaxed);
}
