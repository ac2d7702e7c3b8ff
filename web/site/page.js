// SPDX-License-Identifier: MIT
// The page around the game's WebAssembly module: its start-up. It downloads
// the game's data while the code compiles, opens the browser's storage,
// fetches the log to watch, starts the game with the address's options and
// then runs its frames from the browser's animation frames; the other
// modules do one thing each (game.js alone calls into the module):
//   messages.js  the page's sentences        storage.js  /save in IndexedDB
//   files.js     downloads, the game's data  logs.js     logs to watch, LASTPLAY.log
//   input.js     keys, mouse, gamepad        touch.js    the touch controls
//   view.js      picture, layout, full screen
//   device.js    wake lock, vibration        sound.js    Web Audio
//   testapi.js   window.quillowbrant         constants.js  shared with WebGame.h
//
// Address parameters: log (a replay log to watch, on this site), R (the
// glow's strength), K (the key-binding string), C (free camera), pause_at
// (a replay pauses after that frame of play). A page that embeds the game
// may instead put data-log on the #quillowbrant element. The page's files
// are found beside this module, so another page may load it from here.
//
// After every live game the #quillowbrant element gets a "quillowbrant:game"
// event whose detail is the game's LASTPLAY.log text (upload.js sends it to
// a hall).
import { EVENT_EXIT_CHOSEN, EVENT_HIT, EVENT_LIVE_LOG, EVENT_PICTURE, EVENT_STORAGE, REPLAY_FOLDER } from './constants.js';
import { awake, canVibrate, hit, keepAwake, toggleVibration, vibrates } from './device.js';
import { fetchData, placeData } from './files.js';
import { game } from './game.js';
import { dropEverything, listenToInput, onDevice, readGamepad } from './input.js';
import { lastLog, loadLog, offerLog, watchDropped } from './logs.js';
import { hasFailed, say } from './messages.js';
import { makeSound } from './sound.js';
import { openStorage, syncStorage } from './storage.js';
import { makeTestInterface } from './testapi.js';
import { listenToTouch, onTouchShown, touchShown } from './touch.js';
import { fit, paint, setUpFullScreen } from './view.js';

const root = document.getElementById('quillowbrant');
const canvas = document.getElementById('qb-canvas');
const gate = document.getElementById('qb-sound-gate');
const muteButton = document.getElementById('qb-mute');
const vibrateButton = document.getElementById('qb-vibrate');
const download = document.getElementById('qb-download');
const helpKeys = document.getElementById('qb-help-keys');
const helpTouch = document.getElementById('qb-help-touch');
const helpPad = document.getElementById('qb-help-pad');
const base = new URL('.', import.meta.url);
const params = new URLSearchParams(location.search);

let firstFrameMs = null;
const stages = {};
const printed = [];

const sound = makeSound(base, gate, { failed: hasFailed });
window.quillowbrant = makeTestInterface({
  printed: () => printed.slice(),
  sound,
  restart: () => game.replayAgain(),
  timings: () => ({ ...stages, firstFrameMs }),
  awake,
});

// The game's own command line: options as the native game takes them.
function commandLine(log) {
  const args = [];
  const glow = params.get('R');
  if (glow !== null && /^-?\d{1,3}$/.test(glow)) args.push('-R' + glow);
  const keys = params.get('K');
  if (keys !== null && /^[A-Z0-9]{1,16}$/.test(keys)) args.push('-K' + keys);
  if (params.get('C') === '1') args.push('-C');
  if (log) args.push(log);
  return args.join('\n');
}

function frame(now) {
  if (hasFailed()) return;
  window.requestAnimationFrame(frame);
  if (document.hidden) return;
  readGamepad();
  const events = game.frame(now);
  const state = game.state();
  if (events & EVENT_PICTURE || state === 'paused') {
    paint();
    if (firstFrameMs === null) firstFrameMs = performance.now();
  }
  if (events & EVENT_STORAGE) syncStorage();
  if (events & EVENT_LIVE_LOG) {
    offerLog(download);
    const text = lastLog();
    if (text !== null) root.dispatchEvent(new CustomEvent('quillowbrant:game', { detail: text }));
  }
  if (events & EVENT_HIT) hit();
  if (events & EVENT_EXIT_CHOSEN) say('EXIT ends the game on a desktop; in a browser, close the tab to leave.');
  keepAwake(state === 'play' && !game.replaying());
  sound.pump();
}

function listen() {
  listenToInput(canvas, sound.unlock);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      dropEverything();
      sound.hide();
      keepAwake(false);
    } else {
      game.restartPacing();
      sound.show();
    }
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) watchDropped(file);
  });
}

async function run(data, soundReady) {
  stages.codeMs = performance.now();
  await soundReady;
  placeData(await data);
  stages.dataMs = performance.now();
  await openStorage();
  stages.storageMs = performance.now();
  const log = await loadLog(params.get('log') || root.dataset.log);
  if (log) game.startedWith(`${REPLAY_FOLDER}/${log}`, log);
  const pauseAt = Number(params.get('pause_at'));
  if (!game.start(commandLine(log), Number.isInteger(pauseAt) && pauseAt > 0 ? pauseAt : 0, sound.rate())) {
    const why = printed.filter((line) => /ERROR|failed/.test(line)).map((line) => line.trim());
    say(`The game could not start${why.length ? ': ' + why.join('; ') : '.'}`, true);
    return;
  }
  // An automated browser (a test) reads the whole trail; a player's page
  // keeps only its last minutes, which nothing of the page reads.
  if (!navigator.webdriver) game.boundTrail(true);
  stages.startedMs = performance.now();
  listen();
  offerLog(download);
  window.requestAnimationFrame(frame);
}

function showLabels() {
  const muted = sound.muted();
  muteButton.setAttribute('aria-pressed', String(muted));
  muteButton.textContent = muted ? 'Unmute' : 'Mute';
  const on = vibrates();
  vibrateButton.setAttribute('aria-pressed', String(on));
  vibrateButton.textContent = on ? 'Vibration: on' : 'Vibration: off';
}

function stopped(what) {
  if (/fetching of the wasm failed|WebAssembly\.instantiate/.test(String(what))) {
    return 'The game\'s code (quillowbrant.wasm) could not be downloaded or started.';
  }
  return `The game stopped: ${what}`;
}

function begin() {
  muteButton.addEventListener('click', () => {
    sound.toggleMute();
    showLabels();
  });
  vibrateButton.hidden = !canVibrate();
  vibrateButton.addEventListener('click', () => {
    toggleVibration();
    showLabels();
  });
  showLabels();
  setUpFullScreen(document.getElementById('qb-fullscreen'));
  // The help line names the controls in use.
  let device = 'key';
  const showHelp = () => {
    helpKeys.hidden = touchShown() || device !== 'key';
    helpPad.hidden = touchShown() || device !== 'gamepad';
    helpTouch.hidden = !touchShown();
  };
  onDevice((kind) => {
    device = kind;
    showHelp();
  });
  onTouchShown((on) => {
    showHelp();
    gate.textContent = on ? 'touch the screen for sound' : 'press a key or click for sound';
    fit();
  });
  // A finger's lift is what lets a page start its sound.
  document.addEventListener('touchend', sound.unlock);
  listenToTouch();
  fit();

  if (typeof WebAssembly !== 'object') {
    say('This browser cannot run WebAssembly, which the game needs.', true);
    return;
  }
  if (typeof window.createQuillowbrant !== 'function') {
    say('The game could not be downloaded (quillowbrant.js).', true);
    return;
  }
  // The downloads and the audio output's set-up go on while the code compiles.
  const data = fetchData(base);
  // A page without sound plays on in silence.
  const soundReady = sound.prepare().catch(() => {});
  // Waited for later; until then a failure is not yet anyone's to report.
  data.catch(() => {});
  game.create({
    locateFile: (name) => new URL(name, base).href,
    print: (line) => {
      printed.push(line);
      if (printed.length > 200) printed.shift();
    },
    printErr: (line) => console.warn(line),
    onAbort: (what) => say(stopped(what), true),
  }).then(() => run(data, soundReady))
    .catch((error) => say(error && error.sentence ? error.message : stopped(error), true));
}

begin();
