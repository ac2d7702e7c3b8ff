// SPDX-License-Identifier: MIT
#include "input/GmInput.h"

#include "core/GmSettings.h"
#include "input/GmKeyLogger.h"
#include "input/KeyListener.h"

#include <cstdio>
#include <new>

namespace {
// Turns device state into button events. Set-up fills a table of source codes, one row per kind of
// device; each poll samples the devices, scanButtons combines the rows through sourceValue, and
// changes from the previous buttonState go to the listener and the key logger. During a replay the
// scan is skipped and the logger delivers events to its own target, which setListenerE and
// removeListener keep in step with the listener.
constexpr int kButtonCount = 7;

// Rows 0, 1 and 3 of the binding table; row 2 comes from the settings' key
// string and row 4 from the joystick sources.
constexpr int kPrimaryKeys[kButtonCount] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT,
                                            KEY_Z,  KEY_X,    KEY_C};
constexpr int kSecondaryKeys[kButtonCount] = {
    KEY_8_PAD, KEY_2_PAD, KEY_4_PAD, KEY_6_PAD, KEY_SPACE, GmInput::SRC_NONE, GmInput::SRC_NONE};
constexpr int kMouseRow[kButtonCount] = {KEY_W,
                                         KEY_S,
                                         KEY_A,
                                         KEY_D,
                                         GmInput::SRC_MOUSE_LEFT,
                                         GmInput::SRC_MOUSE_RIGHT,
                                         GmInput::SRC_MOUSE_MIDDLE};
constexpr int kJoystickRow[kButtonCount] = {GmInput::SRC_JOY_UP,      GmInput::SRC_JOY_DOWN,
                                            GmInput::SRC_JOY_LEFT,    GmInput::SRC_JOY_RIGHT,
                                            GmInput::SRC_JOY_BUTTON0, GmInput::SRC_JOY_BUTTON1,
                                            GmInput::SRC_JOY_BUTTON2};

// Writes the first seven entries only; the rest of the row keeps the SRC_NONE set by the
// constructor.
void fillRow(int (&row)[GmInput::kMaxButtons], const int (&codes)[kButtonCount]) {
    for (int i = 0; i < kButtonCount; ++i) row[i] = codes[i];
}

// Passing a null pointer to printf's %s is undefined, so absent names are replaced by text.
const char* nameOrNull(const char* name) {
    return name ? name : "(null)";
}
} // namespace

GmInput* GmInput::createN() {
    GmInput* input = new (std::nothrow) GmInput;
    if (!input) return nullptr;
    input->installDevicesE();
    return input;
}

GmInput::GmInput() {
    // Zero would not do as the empty mark, because sourceValue treats every code from 0 up as a
    // key index.
    for (auto& row : binding)
        for (int& source : row) source = SRC_NONE;
}

GmInput::~GmInput() {
    delete keyLogger;
    keyLogger = nullptr;
}

// Relies on Allegro numbering its digit and letter keys consecutively: 'C' gives KEY_A + 2.
// Lower-case letters give SRC_NONE and so end the settings' key string.
int GmInput::keyCodeOf(char c) {
    if (c >= '0' && c <= '9') return KEY_0 + (c - '0');
    if (c >= 'A' && c <= 'Z') return KEY_A + (c - 'A');
    return SRC_NONE;
}

int GmInput::installDevicesE() {
    buttonCount = kButtonCount;
    fillRow(binding[0], kPrimaryKeys);
    fillRow(binding[1], kSecondaryKeys);

    // Converted up to and including the first character that maps to no key.
    // The string is read within its field even if it lacks its NUL.
    if (gSettings) {
        constexpr int keyBindSize = static_cast<int>(sizeof gSettings->keyBind);
        // The smaller of the string field and the row, so neither array is overrun.
        constexpr int limit = keyBindSize < kMaxButtons ? keyBindSize : kMaxButtons;
        for (int i = 0; i < limit; ++i) {
            binding[2][i] = keyCodeOf(gSettings->keyBind[i]);
            if (binding[2][i] == SRC_NONE) break;
        }
    }

    // Allegro returns a negative value only on failure here, whereas install_joystick below
    // reports success as 0.
    if (install_mouse() < 0) {
        std::printf("failed to install_mouse.\n");
    } else {
        std::printf("use mouse.\n");
        useMouse();
    }

    if (install_joystick(JOY_TYPE_AUTODETECT) == 0 && num_joysticks > 0) {
        std::printf("%d Joystick(s) found.\n", num_joysticks);
        printJoystickReport(joy[0]);
        useJoystick(joy[0]);
    } else {
        std::printf("failed to install_joystick.\n");
    }
    return 0;
}

void GmInput::useMouse() {
    mouseInstalled = -1;
    fillRow(binding[3], kMouseRow);
}

void GmInput::useJoystick(JOYSTICK_INFO& stick) {
    JOYSTICK_STICK_INFO& pad = stick.stick[0];
    // These point into Allegro's own joystick record, so each poll_joystick refreshes the values
    // without binding again. The order must match the index arithmetic in sourceValue: four
    // directions, then four buttons.
    int* const sources[kJoySources] = {&pad.axis[1].d1,    &pad.axis[1].d2,    &pad.axis[0].d1,
                                       &pad.axis[0].d2,    &stick.button[0].b, &stick.button[1].b,
                                       &stick.button[2].b, &stick.button[3].b};
    for (int i = 0; i < kJoySources; ++i) joySource[i] = sources[i];
    joystickInstalled = -1;
    fillRow(binding[4], kJoystickRow);
}

// Expects a real key index: SRC_NONE would match the unused entries and return true.
bool GmInput::isKeyBound(int keyIndex) const {
    for (const auto& row : binding)
        for (int i = 0; i < buttonCount && i < kMaxButtons; ++i)
            if (row[i] == keyIndex) return true;
    return false;
}

bool GmInput::isReplaying() const {
    return keyLogger && keyLogger->mode == GmKeyLogger::LOG_REPLAY;
}

void GmInput::poll() {
    // The mouse is copied before the scan because sourceValue reads mouseButtons, not the live
    // state.
    if (mouseInstalled) {
        poll_mouse();
        mouseX = mouse_x;
        mouseY = mouse_y;
        mouseButtons = mouse_b;
        // The free camera steers with the mouse's movement; keep the pointer
        // in the middle so it never stops at a screen edge.
        if (gSettings && gSettings->freeCamera) position_mouse(SCREEN_W / 2, SCREEN_H / 2);
    }
    if (joystickInstalled) poll_joystick();
    poll_keyboard();
    if (!isReplaying()) scanButtons();
    // Must follow the scan: step advances the logger's frame counter, so a change found in this
    // pass is recorded with the count from before it. A press in the first recorded pass gets 0
    // frames.
    if (keyLogger) keyLogger->step();
}

// Callers may test the result only for zero or nonzero: a held right mouse button gives 2, a
// middle one 4.
int GmInput::sourceValue(int source) const {
    if (source >= 0) return source < KEY_MAX ? key[source] : 0;
    switch (source) {
    case SRC_MOUSE_LEFT:
        return mouseButtons & 1;
    case SRC_MOUSE_RIGHT:
        return mouseButtons & 2;
    case SRC_MOUSE_MIDDLE:
        return mouseButtons & 4;
    case SRC_JOY_UP:
    case SRC_JOY_DOWN:
    case SRC_JOY_LEFT:
    case SRC_JOY_RIGHT: {
        // The codes count downwards, so SRC_JOY_LEFT, -12, gives index -10 + 12 = 2.
        int* p = joySource[SRC_JOY_UP - source];
        return p ? *p : 0;
    }
    case SRC_JOY_BUTTON0:
    case SRC_JOY_BUTTON1:
    case SRC_JOY_BUTTON2:
    case SRC_JOY_BUTTON3: {
        // Buttons follow the four directions: SRC_JOY_BUTTON2, -22, gives 4 - 20 + 22 = 6.
        int* p = joySource[4 + SRC_JOY_BUTTON0 - source];
        return p ? *p : 0;
    }
    default:
        return 0;
    }
}

void GmInput::scanButtons() {
    for (int i = 0; i < buttonCount && i < kMaxButtons; ++i) {
        int old = buttonState[i];
        buttonState[i] = 0;
        // Since the rows are ORed together, letting go of one source while another still holds the
        // button produces no event.
        for (auto& row : binding) buttonState[i] |= sourceValue(row[i]);
        // Without a receiver the states still update, but changes are neither reported nor logged.
        // The test is repeated for each button because a handler may remove the listener.
        if (!listener) continue;
        // The event carries the primary key whichever source caused it: the space bar, bound to
        // button 4, reports KEY_Z.
        int code = binding[0][i];
        if (old && !buttonState[i]) {
            listener->keyUp(code);
            if (keyLogger) keyLogger->keyUp(code);
        } else if (!old && buttonState[i]) {
            listener->keyDown(code);
            if (keyLogger) keyLogger->keyDown(code);
        }
    }
}

int GmInput::setListenerE(KeyListener* newListener) {
    listener = newListener;
    // Clearing the states makes the new receiver see held buttons as fresh presses, and spares it
    // a keyUp for a press it never got.
    for (int& state : buttonState) state = 0;
    if (isReplaying()) keyLogger->replayTarget = newListener;
    return 0;
}

void GmInput::removeListener(KeyListener* old) {
    // A receiver that has already been replaced can call this without disconnecting its successor.
    if (old != listener) return;
    listener = nullptr;
    if (isReplaying() && keyLogger->replayTarget == old) keyLogger->replayTarget = nullptr;
}

// The old logger and any unsaved log go first, even if creating the new one fails. For a replay,
// call setListenerE afterwards, as that is what hands the logger its target.
int GmInput::startKeyLogE(int replay, const char* path) {
    delete keyLogger;
    keyLogger = GmKeyLogger::createN(replay ? path : nullptr);
    return keyLogger ? 0 : -1;
}

// Discards the log without writing it, so saveKeyLogE has to come first if it is to be kept.
int GmInput::endKeyLogE() {
    if (!keyLogger) return -3;
    delete keyLogger;
    keyLogger = nullptr;
    return 0;
}

// Leaves the logger in place, so recording can continue after a save.
int GmInput::saveKeyLogE(const char* path) {
    if (!keyLogger || !path) return -3;
    return keyLogger->saveE(path);
}

void printJoystickReport(const JOYSTICK_INFO& info) {
    std::printf("%s == %d\n", "joy[0].flags", info.flags);
    std::printf("%s == %d\n", "joy[0].num_buttons", info.num_buttons);
    std::printf("%s == %d\n", "joy[0].num_sticks", info.num_sticks);
    // The loops run over fixed slot counts, not num_sticks or num_buttons, which keeps the report
    // at 3 + 3 * 6 + 6 * 2 = 33 lines.
    for (int s = 0; s < 3; ++s) {
        const JOYSTICK_STICK_INFO& stick = info.stick[s];
        std::printf("joy[0].stick[%d].name == %s\n", s, nameOrNull(stick.name));
        std::printf("joy[0].stick[%d].num_axis == %d\n", s, stick.num_axis);
        std::printf("joy[0].stick[%d].flags == %d\n", s, stick.flags);
        for (int a = 0; a < 3; ++a)
            std::printf("joy[0].stick[%d].axis[%d].name == %s\n", s, a,
                        nameOrNull(stick.axis[a].name));
    }
    for (int b = 0; b < 6; ++b) {
        std::printf("joy[0].button[%d].name == %s\n", b, nameOrNull(info.button[b].name));
        std::printf("joy[0].button[%d].b == %d\n", b, info.button[b].b);
    }
}
