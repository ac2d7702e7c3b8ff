// SPDX-License-Identifier: MIT
// Adding and subtracting positions without leaving the language's rules.
//
// World positions are 16.16 fixed values and the field uses nearly all of
// their range: the player starts at -32000.0, falls to 32000.0 before the
// field wraps, and may climb above its start; bullets fly up to a thousand
// pixels beyond the player. A sum past -32768.0 or 32768.0 would be signed
// overflow. These sums wrap around modulo 2^32, as the machine's adder does,
// so a position that leaves one end of the range comes back at the other and
// every game (and every recorded replay) plays the same on any compiler.
//
// Used by every task that moves, by the camera and by the screen mapping.
//
// Angles that keep growing (the player's life dots) go through oneTurn before Allegro's fixsin and fixcos: those add an offset
// to the raw angle, which overflows near the ends of the range, while only
// the angle modulo one turn (256.0) picks their table entry. So the result
// is the same, without the overflow.
#pragma once

#include <allegro.h>

#include <cstdint>

constexpr fixed wrapAdd(fixed a, fixed b) {
    return static_cast<fixed>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr fixed wrapSub(fixed a, fixed b) {
    return static_cast<fixed>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr fixed oneTurn(fixed angle) {
    return angle & 0xFFFFFF;
}
