// SPDX-License-Identifier: MIT
// The game's WebAssembly module (quillowbrant.js and .wasm, built from src/
// and web/) as the page's other modules see it: the one module that calls
// its exports (web/app/WebExports.cpp), reads its memory and uses its file
// system. Everything else asks through `game`.
//
// create() makes the module; until then, and if it fails, game.running is
// false and the readers answer as a page that is still loading. Strings go
// to the module as UTF-8 and come back copied; pictures and sound come
// back as copies or as views that are valid until the next call.
import { HEIGHT, WIDTH } from './constants.js';

let module = null;
let running = false;
let watched = null;
let startedOnce = null;
const whenStarted = new Promise((resolve) => {
  startedOnce = resolve;
});

const text = (pointer) => module.UTF8ToString(pointer);

export const game = {
  // The factory quillowbrant.js defines, with the page's options.
  create: async (options) => {
    module = await window.createQuillowbrant(options);
  },
  // Starts the game with its command line (one argument a line); false when
  // it could not start (its messages are on its output).
  start: (args, pauseAt, audioRate) => {
    running = module.ccall('qb_start', 'number', ['string', 'number', 'number'],
      [args, pauseAt, audioRate]) === 1;
    if (running) startedOnce();
    return running;
  },
  get running() {
    return running;
  },
  // Resolves once the game has started (other pages' scripts wait for it).
  started: () => whenStarted,

  // ---- frames and input ----
  frame: (nowMs) => module._qb_frame(nowMs),
  restartPacing: () => module._qb_restart_pacing(),
  // state: 1 down, 0 up, 2 a repeat; true when the game hears the key.
  key: (code, state) => module.ccall('qb_key', 'number', ['string', 'number'], [code, state]) === 1,
  mouse: (buttons) => module._qb_mouse(buttons),
  gamepad: (x, y, buttons) => module._qb_gamepad(x, y, buttons),
  focusLost: () => module._qb_focus_lost(),
  togglePause: () => module._qb_toggle_pause(),
  // F held fast-forwards a replay, as natively.
  fastForward: (on) => game.key('KeyF', on ? 1 : 0),
  watch: (path, name) => {
    watched = { path, name };
    module.ccall('qb_watch', null, ['string', 'string'], [path, name]);
  },
  // The log the game was started with (its path and caption name), which
  // replayAgain() plays again from its start; false when there is none.
  startedWith: (path, name) => {
    watched = { path, name };
  },
  replayAgain: () => running && watched !== null && (game.watch(watched.path, watched.name), true),
  // A live game watched (web/app/LiveWatch.h): the replay holds before
  // frame (negative: no hold), runs speed frames a frame, takes more events
  // ([gap, code, kind] each); liveCounted() is the frames its key logger counted.
  liveHold: (frame) => module._qb_live_hold(frame),
  liveSpeed: (speed) => module._qb_live_speed(speed),
  liveAppend: (events) => module.ccall('qb_live_append', 'number', ['string'],
    [events.map((event) => event.join(' ')).join('\n')]) === 1,
  liveCounted: () => (running ? module._qb_live_counted() : -1),
  // Why the game's loader refuses the log at path, or '' when it takes it.
  checkLog: (path) => text(module.ccall('qb_check_log', 'number', ['string'], [path])),

  // ---- what the game shows ----
  state: () => (running ? text(module._qb_state()) : 'loading'),
  frames: () => (running ? module._qb_frames() : 0),
  // A replay (not a live game) runs.
  replaying: () => running && module._qb_replaying() === 1,
  score: () => (running ? module._qb_score() : 0),
  gameOverScore: () => {
    const score = running ? module._qb_game_over_score() : -1;
    return score < 0 ? null : score;
  },
  trail: () => (running ? text(module._qb_trail()) : ''),
  // The live game's recording from event `from` on (web/app/LiveRecording.h), '' without one.
  liveRecording: (from) => (running ? text(module._qb_live_recording(from)) : ''),
  boundTrail: (on) => module._qb_bound_trail(on ? 1 : 0),
  // The last picture presented, and what the canvas shows (a view).
  image: () => {
    const at = module._qb_image();
    return module.HEAPU8.slice(at, at + WIDTH * HEIGHT * 4);
  },
  canvasPixels: () => {
    const at = module._qb_canvas();
    return module.HEAPU8.subarray(at, at + WIDTH * HEIGHT * 4);
  },
  lastPlayPath: () => (running ? text(module._qb_last_play_path()) : ''),
  highScorePath: () => (running ? text(module._qb_high_score_path()) : ''),

  // ---- sound ----
  soundChunkFrames: () => module._qb_sound_chunk_frames(),
  // chunks of mixed sound, signed 16-bit stereo (a view), or null.
  soundMix: (chunks) => {
    const frames = chunks * module._qb_sound_chunk_frames();
    const at = module._qb_sound_mix(chunks);
    return at ? module.HEAP16.subarray(at / 2, at / 2 + frames * 2) : null;
  },
  soundFigures: () => {
    const at = module._qb_sound_figures() / 8;
    return module.HEAPF64.slice(at, at + 3);
  },
  renderModule: (path, seconds, rate) => {
    const at = module.ccall('qb_render_module', 'number', ['string', 'number', 'number'],
      [path, seconds, rate]);
    const count = module._qb_rendered_samples();
    return new Int16Array(module.HEAP16.buffer.slice(at, at + count * 2));
  },
  timePasses: (on) => module._qb_time_passes(on ? 1 : 0),
  // [passes, mean, 99th percentile, maximum] for the pass and its phases.
  passTimes: () => {
    const at = module._qb_pass_times() / 8;
    return module.HEAPF64.slice(at, at + 16);
  },

  // ---- files ----
  mkdir: (path) => {
    try {
      module.FS.mkdir(path);
    } catch (error) {
      // Already there.
    }
  },
  writeFile: (path, bytes) => module.FS.writeFile(path, bytes),
  readText: (path) => {
    if (!path || !module) return null;
    try {
      return module.FS.readFile(path, { encoding: 'utf8' });
    } catch (error) {
      return null;
    }
  },
  // IndexedDB behind folder; throws when the browser refuses.
  mountStorage: (folder) => module.FS.mount(module.FS.filesystems.IDBFS, {}, folder),
  unmount: (folder) => module.FS.unmount(folder),
  // fromStorage: read what the browser keeps (true) or write it (false).
  sync: (fromStorage, done) => module.FS.syncfs(fromStorage, done),
};
