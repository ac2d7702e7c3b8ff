// SPDX-License-Identifier: MIT
#include "drivers/WebSystem.h"

#include "drivers/DriverRecord.h"
#include "drivers/WebGamepad.h"
#include "drivers/WebKeyboard.h"
#include "drivers/WebMouse.h"
#include "drivers/WebSound.h"
#include "gfx/PixelLayout.h"

#include <allegro/internal/aintern.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kSystemId = AL_ID('W', 'E', 'B', 'S');
constexpr int kGfxId = AL_ID('W', 'E', 'B', 'G');
constexpr int kTimerId = AL_ID('W', 'E', 'B', 'T');
constexpr int kTickMs = 16;

int systemInit() {
    os_type = OSTYPE_UNIX;
    return 0;
}

// A program in the browser has no file of its own; the start-up code takes
// the data from the installed layout beside this name (see web/app).
void executableName(char* output, int size) {
    std::strncpy(output, "/bin/quillowbrant", static_cast<size_t>(size));
    if (size > 0) output[size - 1] = '\0';
}

// The page keeps running when it loses the focus; the game decides what
// that means (a live game pauses).
// allegro_message: natively a message box; the page shows the game's
// output lines in its own sentences, so here it is one line of output.
void messageLine(const char* text) {
    std::printf("%s\n", text);
}

int switchMode(int mode) {
    return mode == SWITCH_BACKGROUND || mode == SWITCH_NONE ? 0 : -1;
}

int desktopDepth() {
    return 32;
}

int desktopResolution(int* width, int* height) {
    *width = 320;
    *height = 240;
    return 0;
}

// One thread: a lock that nobody else can hold.
int gMutex;
void* createMutex() {
    return &gMutex;
}
void mutexNothing(void*) {}

// Graphics: the screen is plain memory in the module's heap.
GFX_DRIVER gGfx;
BITMAP* gScreen;
void* gScreenPixels;

BITMAP* gfxInit(int w, int h, int vw, int vh, int depth) {
    if (depth != 32 || (vw && vw != w) || (vh && vh != h)) return nullptr;
    // The page turns the screen's pixels into RGBA bytes with copyRgba, which
    // reads any layout: the driver gives the game's own, so that the game
    // draws here exactly the words it draws everywhere else.
    useGamePixelLayout();
    gScreenPixels = std::calloc(static_cast<size_t>(w) * h, 4);
    if (!gScreenPixels) return nullptr;
    gGfx.w = w;
    gGfx.h = h;
    gScreen = _make_bitmap(w, h, reinterpret_cast<uintptr_t>(gScreenPixels), &gGfx, depth, w * 4);
    if (!gScreen) {
        std::free(gScreenPixels);
        gScreenPixels = nullptr;
    }
    return gScreen;
}

void gfxExit(BITMAP*) {
    std::free(gScreenPixels);
    gScreenPixels = nullptr;
    gScreen = nullptr;
}

_DRIVER_INFO gGfxList[2];

// Timer: Allegro keeps the callbacks; webTick moves them on.
TIMER_DRIVER gTimer;
_DRIVER_INFO gTimerList[2];

_DRIVER_INFO gNoDrivers[] = {{0, nullptr, 0}};
_DRIVER_INFO* gfxDrivers() {
    return gGfxList;
}
_DRIVER_INFO* timerDrivers() {
    return gTimerList;
}
_DRIVER_INFO* noDrivers() {
    return gNoDrivers;
}

SYSTEM_DRIVER gSystem;

void fill() {
    nameDriver(gSystem, kSystemId, "Browser");
    gSystem.init = systemInit;
    gSystem.exit = exitNothing;
    gSystem.get_executable_name = executableName;
    gSystem.message = messageLine;
    gSystem.set_display_switch_mode = switchMode;
    gSystem.desktop_color_depth = desktopDepth;
    gSystem.get_desktop_resolution = desktopResolution;
    gSystem.yield_timeslice = exitNothing;
    gSystem.create_mutex = createMutex;
    gSystem.destroy_mutex = mutexNothing;
    gSystem.lock_mutex = mutexNothing;
    gSystem.unlock_mutex = mutexNothing;
    gSystem.gfx_drivers = gfxDrivers;
    gSystem.digi_drivers = webSoundDrivers;
    gSystem.midi_drivers = noDrivers;
    gSystem.keyboard_drivers = webKeyboardDrivers;
    gSystem.mouse_drivers = webMouseDrivers;
    gSystem.joystick_drivers = webGamepadDrivers;
    gSystem.timer_drivers = timerDrivers;

    nameDriver(gGfx, kGfxId, "Browser canvas");
    gGfx.init = gfxInit;
    gGfx.exit = gfxExit;
    gGfx.linear = TRUE;
    gGfx.windowed = TRUE;
    listOnly(gGfxList, gGfx);

    nameDriver(gTimer, kTimerId, "Browser frames");
    gTimer.init = initNothing;
    gTimer.exit = exitNothing;
    listOnly(gTimerList, gTimer);
}
const FillAtStart gFilled(fill);
} // namespace

// Allegro looks its system drivers up in this list; with it defined here,
// the Unix list (which would pick SYSTEM_NONE) is not linked in.
extern "C" _DRIVER_INFO _system_driver_list[] = {
    {kSystemId, &gSystem, TRUE}, {SYSTEM_NONE, &system_none, FALSE}, {0, nullptr, 0}};

BITMAP* webScreen() {
    return gScreen;
}

void webTick() {
    _handle_timer_tick(MSEC_TO_TIMER(kTickMs));
}

void webFocusLost() {
    _switch_out();
}
