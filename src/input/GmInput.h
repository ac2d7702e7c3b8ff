// SPDX-License-Identifier: MIT
// The input devices: keyboard, mouse and the first joystick turned into seven
// logical buttons, whose changes go to one receiver and to the key logger.
//
// GmMain creates one at start-up (after installing the keyboard), calls
// poll() once per main-loop pass and deletes it last at shut-down. The stage
// and the player install themselves as the receiver with setListenerE and
// leave with removeListener; the stage drives the key logger's life
// (startKeyLogE, saveKeyLogE, endKeyLogE).
//
// Each button has five binding rows of source codes, any of which holds it
// down: row 0 its primary key (whose index is also the event code), row 1
// the keypad or space, row 2 the key-binding string of the settings, row 3
// W/S/A/D and the mouse buttons, row 4 the joystick. A source code of 0 or
// more is an Allegro key index; the negative codes name mouse and joystick
// inputs, -1 none. While the key logger replays, the devices are not scanned
// and every event comes from the log.
#pragma once

#include <allegro.h>

class GmKeyLogger;
class KeyListener;

class GmInput {
  public:
    static constexpr int SRC_NONE = -1;
    static constexpr int SRC_MOUSE_LEFT = -2;
    static constexpr int SRC_MOUSE_RIGHT = -3;
    static constexpr int SRC_MOUSE_MIDDLE = -4;
    static constexpr int SRC_JOY_UP = -10;
    static constexpr int SRC_JOY_DOWN = -11;
    static constexpr int SRC_JOY_LEFT = -12;
    static constexpr int SRC_JOY_RIGHT = -13;
    static constexpr int SRC_JOY_BUTTON0 = -20;
    static constexpr int SRC_JOY_BUTTON1 = -21;
    static constexpr int SRC_JOY_BUTTON2 = -22;
    static constexpr int SRC_JOY_BUTTON3 = -23;

    static constexpr int kRows = 5;
    static constexpr int kMaxButtons = 32;
    static constexpr int kJoySources = 8;

    // A new object with its devices set up (a missing mouse or joystick is
    // not a failure); null only when it cannot be allocated.
    static GmInput* createN();

    GmInput();
    ~GmInput();
    GmInput(const GmInput&) = delete;
    GmInput& operator=(const GmInput&) = delete;

    // '0'..'9' give KEY_0..KEY_9, 'A'..'Z' KEY_A..KEY_Z, anything else -1.
    static int keyCodeOf(char c);

    // Fills the binding rows and installs the mouse and the joystick,
    // printing what it found. Always returns 0.
    int installDevicesE();
    // Binds W/S/A/D and the three mouse buttons (row 3) to mouse_b.
    void useMouse();
    // Binds the stick's first axis pair and buttons 0..3 of the given
    // joystick (row 4); the devices set-up passes joy[0].
    void useJoystick(JOYSTICK_INFO& stick);

    // Whether any binding row makes the key (an Allegro key index) a button.
    bool isKeyBound(int keyIndex) const;

    // Once per main-loop pass: samples the devices, then either scans the
    // buttons (live or recording) or lets the key logger replay this frame.
    void poll();
    // Recomputes every button from its five rows and reports each change to
    // the receiver and then the key logger, in increasing button order.
    void scanButtons();

    // Makes listener the receiver with every button up (a held button gives
    // a fresh keyDown at the next scan); also the replay target while the
    // key logger replays. Returns 0.
    int setListenerE(KeyListener* listener);
    // Only when listener is the receiver: no receiver (and no replay target)
    // any more. Button states are kept.
    void removeListener(KeyListener* listener);

    // Replaces the key logger: replay the file at path when replay is
    // nonzero, else record. 0, or -1 with no logger when it cannot be made.
    int startKeyLogE(int replay, const char* path);
    // Destroys the key logger. 0, or -3 when there is none.
    int endKeyLogE();
    // Saves the key logger's log. -3 without a logger or a path; otherwise
    // the save's result (0, or -1 when the file cannot be written).
    int saveKeyLogE(const char* path);

    int mouseInstalled = 0;
    int mouseX = 0;
    int mouseY = 0;
    int mouseButtons = 0;
    int joystickInstalled = 0;
    // Stick 0 axis 1 d1, d2, axis 0 d1, d2, buttons 0..3: the sources -10..-13, -20..-23.
    int* joySource[kJoySources] = {};
    int buttonCount = 0;
    int binding[kRows][kMaxButtons];
    int buttonState[kMaxButtons] = {};
    KeyListener* listener = nullptr;
    GmKeyLogger* keyLogger = nullptr;

  private:
    int sourceValue(int source) const;
    bool isReplaying() const;
};

// Prints the 33 lines describing a joystick ("joy[0].flags == 1" ...), for
// every stick and button slot the report names whether or not it is in use.
void printJoystickReport(const JOYSTICK_INFO& info);
