// SPDX-License-Identifier: MIT
// The keys that pause and resume a game: P (unless the key-binding string
// gave P to a button) and the Pause key, turned into a count of toggles.
//
// The play control (src/app/PlayControl) samples the keyboard once a frame
// and, while paused, every tick. P is read from Allegro's key buffer, which
// keeps a press however short, since key[] is only updated when the keyboard
// is polled and a tap between two polls never shows there; auto-repeat
// presses of a held P are not counted. Allegro under X reports the Pause key
// as toggling (down on one press, up on the next), so every change of its
// state is a toggle.
#pragma once

struct PauseKeySample {
    // A P press reached the key buffer since the last sample.
    bool pPressed = false;
    // key[KEY_P] and key[KEY_PAUSE] as they are now.
    bool pDown = false;
    bool pauseDown = false;
};

// Polls the keyboard, empties its key buffer (nothing else reads it) and
// reads the two keys.
PauseKeySample samplePauseKeys();

class PauseKeys {
  public:
    // pCounts false: P belongs to a button and only the Pause key pauses.
    explicit PauseKeys(bool pCounts) : pCounts_(pCounts) {}

    // Toggles since the previous sample.
    int toggles(const PauseKeySample& now);

  private:
    bool pCounts_;
    bool pWasDown_ = false;
    bool pauseWasDown_ = false;
};
