// SPDX-License-Identifier: MIT
// Receiver of button events.
//
// GmInput reports every change of one of its seven logical buttons to exactly
// one KeyListener (the stage on menu and result screens, the player during
// play), and right after that to the key logger, which is a KeyListener too.
// The code is the button's primary key index: 84 up, 85 down, 82 left,
// 83 right, 26 Z, 24 X, 3 C, whichever device moved the button.
#pragma once

class KeyListener {
  public:
    // The button went from up to down.
    virtual void keyDown(int code) = 0;
    // The button went from down to up.
    virtual void keyUp(int code) = 0;

  protected:
    // Never owned or deleted through this interface.
    ~KeyListener() = default;
};
