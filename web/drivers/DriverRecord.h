// SPDX-License-Identifier: MIT
// What every browser driver for Allegro (WebSystem, WebKeyboard, WebMouse,
// WebGamepad, WebSound) does with its record: Allegro's driver structures
// are C records that all begin with an id and three names, and are handed
// over in zero-ended lists. Each driver fills its record in one function
// run before allegro_init looks at them (a static initialiser of C records
// by position would hide which slot is which); the slots it leaves null are
// served by Allegro's own code.
#pragma once

#include <allegro.h>

// The id and the names; Allegro replaces name and desc by its translation
// of ascii_name when it installs the driver.
template <class Driver> void nameDriver(Driver& driver, int id, const char* asciiName) {
    static char empty[] = "";
    driver.id = id;
    driver.name = driver.desc = empty;
    driver.ascii_name = asciiName;
}

// A list of the one driver, which Allegro may pick by itself.
template <class Driver> void listOnly(_DRIVER_INFO (&list)[2], Driver& driver) {
    list[0] = {driver.id, &driver, TRUE};
    list[1] = {0, nullptr, 0};
}

// Runs fill once, at start-up, before main and so before allegro_init.
struct FillAtStart {
    explicit FillAtStart(void (*fill)()) { fill(); }
};

inline int initNothing() {
    return 0;
}
inline void exitNothing() {}
