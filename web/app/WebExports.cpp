// SPDX-License-Identifier: MIT
// The functions the page's script (web/site/page.js) calls, by their C
// names (Module._qb_...). Strings come in as UTF-8 and go out as pointers
// the script reads with UTF8ToString; buffers go out as pointers into the
// module's memory, valid until the next call that changes them.
#include "app/KeyMap.h"
#include "app/LiveRecording.h"
#include "app/ModuleRender.h"
#include "app/ReplayVerification.h"
#include "app/WebGame.h"
#include "core/GmSettings.h"
#include "input/GmInput.h"
#include "input/GmKeyLogger.h"
#include "drivers/WebGamepad.h"
#include "drivers/WebKeyboard.h"
#include "drivers/WebMouse.h"
#include "drivers/WebSound.h"
#include "drivers/WebSystem.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
WebGame gGame;
std::string gText;
std::vector<int16_t> gRendered;
double gFigures[4];
} // namespace

extern "C" {

// args: the command line, one argument per line; audioRate: the rate of
// the page's audio output. 1 when the game started, else 0.
EMSCRIPTEN_KEEPALIVE int qb_start(const char* args, double pauseAt, int audioRate) {
    static std::vector<std::string> words;
    static std::vector<char*> argv;
    words.assign(1, "quillowbrant");
    std::string line;
    for (const char* c = args; *c; ++c) {
        if (*c != '\n') {
            line += *c;
            continue;
        }
        words.push_back(line);
        line.clear();
    }
    if (!line.empty()) words.push_back(line);
    argv.clear();
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    webSoundRate(audioRate);
    return gGame.start(static_cast<int>(words.size()), argv.data(), static_cast<long long>(pauseAt))
               ? 1
               : 0;
}

EMSCRIPTEN_KEEPALIVE int qb_frame(double nowMs) {
    return gGame.animationFrame(nowMs);
}

EMSCRIPTEN_KEEPALIVE void qb_restart_pacing() {
    gGame.restartPacing();
}

// down: 1 pressed, 0 released, 2 only asks (a repeat of a held key). 1
// when the game hears the key (the page then keeps it from the browser).
EMSCRIPTEN_KEEPALIVE int qb_key(const char* code, int down) {
    const WebKey key = webKeyOf(code);
    if (!key.scancode) return 0;
    if (down != 2) webKey(key.scancode, down != 0, key.ascii);
    return 1;
}

EMSCRIPTEN_KEEPALIVE void qb_mouse(int buttons) {
    webMouseButtons(buttons);
}

EMSCRIPTEN_KEEPALIVE void qb_gamepad(int x, int y, int buttons) {
    webGamepad(x, y, buttons);
}

EMSCRIPTEN_KEEPALIVE void qb_focus_lost() {
    webFocusLost();
}

EMSCRIPTEN_KEEPALIVE const char* qb_state() {
    return gGame.state();
}

EMSCRIPTEN_KEEPALIVE double qb_frames() {
    return static_cast<double>(gGame.frames());
}

// The live game's recording from event `from` on (LiveRecording.h).
EMSCRIPTEN_KEEPALIVE const char* qb_live_recording(int from) {
    GmMain* root = gGame.root();
    gText = root && root->input && gSettings
                ? liveRecordingText(root->input->keyLogger, gSettings->type, gSettings->level, from)
                : "";
    return gText.c_str();
}

// The live game watched (LiveWatch.h): the replay holds before frame `frame`
// (negative: no more), runs `speed` frames a frame, takes more events as
// "GAP CODE KIND" lines; frames counted by its key logger so far, -1 without one.
EMSCRIPTEN_KEEPALIVE void qb_live_hold(double frame) {
    if (WebFrameControl* control = gGame.frameControl())
        control->live().hold(static_cast<long long>(frame));
}

EMSCRIPTEN_KEEPALIVE void qb_live_speed(double speed) {
    if (WebFrameControl* control = gGame.frameControl()) control->live().speed(speed);
}

EMSCRIPTEN_KEEPALIVE int qb_live_append(const char* lines) {
    GmMain* root = gGame.root();
    GmKeyLogger* logger = root && root->input ? root->input->keyLogger : nullptr;
    if (!logger) return 0;
    std::vector<KeyLogEvent> events;
    int frames = 0, code = 0, kind = 0, used = 0;
    for (const char* at = lines; std::sscanf(at, "%d %d %d%n", &frames, &code, &kind, &used) == 3;
         at += used)
        events.push_back({frames, code, kind});
    return logger->appendReplayEvents(events.data(), static_cast<int>(events.size())) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double qb_live_counted() {
    GmMain* root = gGame.root();
    const GmKeyLogger* logger = root && root->input ? root->input->keyLogger : nullptr;
    return logger ? static_cast<double>(logger->framesCounted()) : -1;
}

EMSCRIPTEN_KEEPALIVE int qb_replaying() {
    return gSettings && gSettings->replayMode ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int qb_score() {
    return gSettings ? gSettings->score : 0;
}

// -1 before the current game's game over.
EMSCRIPTEN_KEEPALIVE int qb_game_over_score() {
    return gGame.gameOver() ? gGame.gameOverScore() : -1;
}

EMSCRIPTEN_KEEPALIVE const char* qb_trail() {
    return gGame.trail().c_str();
}

EMSCRIPTEN_KEEPALIVE void qb_bound_trail(int on) {
    gGame.boundTrail(on != 0);
}

EMSCRIPTEN_KEEPALIVE const uint8_t* qb_image() {
    return gGame.image();
}

EMSCRIPTEN_KEEPALIVE const uint8_t* qb_canvas() {
    return gGame.canvasPixels();
}

EMSCRIPTEN_KEEPALIVE const char* qb_last_play_path() {
    return gSettings ? gSettings->lastPlayFile : "";
}

EMSCRIPTEN_KEEPALIVE const char* qb_high_score_path() {
    return gSettings ? gSettings->hiScoreFile : "";
}

EMSCRIPTEN_KEEPALIVE void qb_watch(const char* path, const char* name) {
    gGame.watch(path, name);
}

EMSCRIPTEN_KEEPALIVE void qb_toggle_pause() {
    gGame.togglePause();
}

// Why the game's loader refuses the log at path, or "" when it takes it.
EMSCRIPTEN_KEEPALIVE const char* qb_check_log(const char* path) {
    gText = checkReplayLog(path);
    return gText.c_str();
}

EMSCRIPTEN_KEEPALIVE const int16_t* qb_sound_mix(int chunks) {
    return webSoundMix(chunks);
}

EMSCRIPTEN_KEEPALIVE int qb_sound_chunk_frames() {
    return kSoundChunkFrames;
}

// [frames mixed, most voices sounding, largest sample] since the last call.
EMSCRIPTEN_KEEPALIVE const double* qb_sound_figures() {
    const WebSoundFigures figures = webSoundTakePeaks();
    gFigures[0] = static_cast<double>(figures.framesMixed);
    gFigures[1] = figures.voicesPeak;
    gFigures[2] = figures.samplePeak;
    return gFigures;
}

// Renders seconds of the module at path; qb_rendered_samples tells how many
// samples (two per frame) the returned buffer holds.
EMSCRIPTEN_KEEPALIVE const int16_t* qb_render_module(const char* path, int seconds, int rate) {
    gRendered = renderModule(path, seconds, rate);
    return gRendered.data();
}

EMSCRIPTEN_KEEPALIVE int qb_rendered_samples() {
    return static_cast<int>(gRendered.size());
}

EMSCRIPTEN_KEEPALIVE void qb_time_passes(int on) {
    gGame.timePasses(on != 0);
}

// Of the timed passes, for the whole pass and its update, draw and
// collision phases in turn: [passes, mean, 99th percentile, maximum], the
// times in microseconds; all 0 when timing is off.
EMSCRIPTEN_KEEPALIVE const double* qb_pass_times() {
    static double figures[4 * PassTimer::kColumns];
    const PassTimer* timer = gGame.passTimes();
    for (int column = 0; column < PassTimer::kColumns; ++column) {
        PassTimer::Figures one;
        if (timer) one = timer->figures(static_cast<PassTimer::Column>(column));
        double* out = figures + 4 * column;
        out[0] = static_cast<double>(one.passes);
        out[1] = one.meanUs;
        out[2] = one.p99Us;
        out[3] = one.maxUs;
    }
    return figures;
}
}
