// SPDX-License-Identifier: MIT
// Process-wide millisecond clock and close-request flag.
//
// The clock is advanced by Allegro's timer callback (onTimerTick, 16 ms steps)
// and read by the main loop and frame pacing; the close flag is set by the
// window's close button or the title menu's exit entry. Each value is a single
// int written on another thread and read by the main thread without locks, so
// both are atomics: every read sees the latest write.
#pragma once

int getTickMs();
void onTimerTick();
void requestClose();
int isCloseRequested();
// Takes a close request back. Only the browser build calls it: a page has no
// process to end, so the menu's exit entry leaves it on the title.
void cancelCloseRequest();

// Gives up the rest of this time slice (Allegro's rest(0), the replacement of
// its deprecated yield_timeslice). Used by the main loop once a pass.
void yieldTimeslice();
// Sleeps until the clock reads something other than seenMs, returning at once
// when it already does; onTimerTick wakes the sleeper. A wake-up may come
// early, so callers look at the clock again. Used by frame pacing.
void sleepUntilTickAfter(int seenMs);
