// SPDX-License-Identifier: MIT
// The page around the game's WebAssembly module (quillowbrant.js and .wasm,
// built from src/ and web/): it downloads the game's data into the module's
// file system, keeps /save in the browser's IndexedDB, starts the game with
// the address's options, runs its frames from the browser's animation
// frames, shows its picture on the canvas (scaled by whole device pixels),
// passes keys, mouse buttons and a gamepad on, feeds its sound to Web Audio
// (sound.js), and says in a plain sentence whatever goes wrong.
//
// Address parameters: log (a replay log to watch, on this site), R (the
// glow's strength), K (the key-binding string), C (free camera), pause_at
// (a replay pauses after that frame of play). A page that embeds the game
// may instead put data-log on the #quillowbrant element. The page's files
// are found beside this script, so another page may load it from here.
//
// window.quillowbrant is the test interface (docs/ARCHITECTURE.md lists it).
// After every live game the #quillowbrant element gets a "quillowbrant:game"
// event whose detail is the game's LASTPLAY.log text (upload.js sends it to
// a hall).
(function () {
  'use strict';

  const WIDTH = 320;
  const HEIGHT = 240;
  const MAX_LOG_BYTES = 4 << 20;
  const EVENT_PICTURE = 1;
  const EVENT_STORAGE = 2;
  const EVENT_LIVE_LOG = 4;
  const EVENT_EXIT = 8;

  const root = document.getElementById('quillowbrant');
  const canvas = document.getElementById('qb-canvas');
  const message = document.getElementById('qb-message');
  const gate = document.getElementById('qb-sound-gate');
  const muteButton = document.getElementById('qb-mute');
  const fullButton = document.getElementById('qb-fullscreen');
  const download = document.getElementById('qb-download');
  const base = new URL('.', document.currentScript.src);
  const params = new URLSearchParams(location.search);

  let game = null;
  let watchedLog = null;
  let started = false;
  let failed = false;
  let firstFrameMs = null;
  const stages = {};
  const printed = [];
  const sentences = [];

  const api = {
    state: () => (started ? game.UTF8ToString(game._qb_state()) : 'loading'),
    frames: () => (started ? game._qb_frames() : 0),
    trail: () => {
      if (!started) return [];
      const text = game.UTF8ToString(game._qb_trail());
      return text ? text.slice(0, -1).split('\n') : [];
    },
    image: () => {
      if (!started) return null;
      const at = game._qb_image();
      return game.HEAPU8.slice(at, at + WIDTH * HEIGHT * 4);
    },
    score: () => (started ? game._qb_score() : 0),
    gameOverScore: () => {
      const score = started ? game._qb_game_over_score() : -1;
      return score < 0 ? null : score;
    },
    lastLog: () => readText(started ? game.UTF8ToString(game._qb_last_play_path()) : ''),
    // The high-score file as kept in the browser: its eight numbers, or null.
    highScores: () => {
      const text = readText(started ? game.UTF8ToString(game._qb_high_score_path()) : '');
      return text === null ? null : text.trim().split(/\s+/).map(Number);
    },
    // What the page has said, oldest first.
    messages: () => sentences.slice(),
    // The game's own output lines (its standard output), the last 200.
    output: () => printed.slice(),
    // The sound: the output's state, its rate, the underruns counted, and
    // since the last call the frames mixed, the most voices sounding and
    // the largest sample (of 32767).
    audio: () => sound.figures(),
    // The module player's output (signed 16-bit stereo) for the first
    // seconds of data/NAME, as modrender writes it.
    renderModule: (name, seconds, rate) => {
      const at = game.ccall('qb_render_module', 'number', ['string', 'number', 'number'],
        ['/data/' + name, seconds, rate || 44100]);
      const count = game._qb_rendered_samples();
      return new Int16Array(game.HEAP16.buffer.slice(at, at + count * 2));
    },
    // Times every frame of play from now on; passTimes() gives, for the
    // whole pass (its first four fields) and for its update, draw and
    // collide phases, the count, mean, 99th percentile and maximum in
    // microseconds, as qbreplay --timedemo does.
    timePasses: (on) => game._qb_time_passes(on ? 1 : 0),
    passTimes: () => {
      const at = game._qb_pass_times() / 8;
      const figures = {};
      ['pass', 'update', 'draw', 'collide'].forEach((phase, i) => {
        const [passes, meanUs, p99Us, maxUs] = game.HEAPF64.slice(at + 4 * i, at + 4 * i + 4);
        figures[phase] = { passes, meanUs, p99Us, maxUs };
      });
      return { ...figures.pass, phases: figures };
    },
    togglePause: () => started && game._qb_toggle_pause(),
    // Plays the log the page was opened with again from its start.
    restart: () => started && watchedLog !== null &&
      game.ccall('qb_watch', null, ['string', 'string'], ['/replays/' + watchedLog, watchedLog]),
    // When the page had its code compiled, its data, its storage, the game
    // started and its first frame presented, in ms since it was opened.
    timings: () => ({ ...stages, firstFrameMs }),
  };
  window.quillowbrant = api;

  function say(text, fatal) {
    // After a failure, the first sentence says it all.
    if (failed) return;
    sentences.push(text);
    message.textContent = text;
    message.hidden = false;
    if (fatal) {
      failed = true;
      root.classList.add('failed');
      gate.hidden = true;
    }
  }

  function readText(path) {
    if (!path) return null;
    try {
      return game.FS.readFile(path, { encoding: 'utf8' });
    } catch (error) {
      return null;
    }
  }

  // ---- sound ----------------------------------------------------------

  if (typeof window.quillowbrantSound !== 'function') {
    say('The game could not be downloaded (sound.js).', true);
    return;
  }
  const sound = window.quillowbrantSound(base, gate, {
    game: () => (started ? game : null),
    failed: () => failed,
  });

  // ---- picture --------------------------------------------------------

  const painter = canvas.getContext('2d');
  const picture = painter.createImageData(WIDTH, HEIGHT);

  function paint() {
    const at = game._qb_canvas();
    picture.data.set(game.HEAPU8.subarray(at, at + WIDTH * HEIGHT * 4));
    painter.putImageData(picture, 0, 0);
  }

  // The largest whole number of device pixels per game pixel that fits the
  // room the page has; a screen narrower than the game gets its width.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const fullscreen = document.fullscreenElement === root;
    const room = root.clientWidth - 16;
    const below = fullscreen ? 0 : 120;
    const height = Math.max(HEIGHT / ratio, window.innerHeight - below);
    const scale = Math.floor(Math.min(room * ratio / WIDTH, height * ratio / HEIGHT));
    const cssWidth = scale >= 1 ? WIDTH * scale / ratio : Math.max(room, 1);
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssWidth * HEIGHT / WIDTH + 'px';
  }

  // ---- input ----------------------------------------------------------

  const held = new Set();

  function typing(target) {
    return target && (target.isContentEditable ||
      /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
  }

  function onKey(event, down) {
    sound.unlock();
    if (!started || event.ctrlKey || event.metaKey || typing(event.target)) return;
    // The browser repeats held keys; the game wants the first press only.
    const repeat = down && (event.repeat || held.has(event.code));
    const used = game.ccall('qb_key', 'number', ['string', 'number'],
      [event.code, repeat ? 2 : down ? 1 : 0]);
    if (!used) return;
    event.preventDefault();
    if (down) held.add(event.code);
    else held.delete(event.code);
  }

  // Keys held when the page loses the focus never come up by themselves.
  function releaseAll() {
    for (const code of held) game.ccall('qb_key', 'number', ['string', 'number'], [code, 0]);
    held.clear();
    game._qb_mouse(0);
  }

  function readGamepad() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const pad = Array.from(pads || []).find((one) => one && one.connected);
    if (!pad) {
      game._qb_gamepad(0, 0, 0);
      return;
    }
    const pressed = (i) => !!(pad.buttons[i] && pad.buttons[i].pressed);
    let x = Math.round((pad.axes[0] || 0) * 128);
    let y = Math.round((pad.axes[1] || 0) * 128);
    // The standard layout's cross: buttons 12 to 15.
    if (pressed(14)) x = -128;
    if (pressed(15)) x = 128;
    if (pressed(12)) y = -128;
    if (pressed(13)) y = 128;
    let buttons = 0;
    for (let i = 0; i < 4; i++) if (pressed(i)) buttons |= 1 << i;
    game._qb_gamepad(x, y, buttons);
  }

  function listen() {
    window.addEventListener('keydown', (event) => onKey(event, true));
    window.addEventListener('keyup', (event) => onKey(event, false));
    canvas.addEventListener('pointerdown', (event) => {
      sound.unlock();
      canvas.focus();
      game._qb_mouse(event.buttons);
      event.preventDefault();
    });
    window.addEventListener('pointerup', (event) => game._qb_mouse(event.buttons));
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    window.addEventListener('pointerdown', () => sound.unlock());
    window.addEventListener('blur', () => {
      releaseAll();
      game._qb_focus_lost();
    });
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) {
        releaseAll();
        game._qb_focus_lost();
        sound.hide();
      } else {
        game._qb_restart_pacing();
        sound.show();
      }
    });
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (file) watchDropped(file);
    });
  }

  // ---- files ----------------------------------------------------------

  // An error whose message is the sentence the page shows.
  function sentence(text) {
    const error = new Error(text);
    error.sentence = true;
    return error;
  }

  async function fetchBytes(url, what) {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw sentence(`${what} could not be downloaded (${error.message}).`);
    }
    if (!response.ok) {
      throw sentence(`${what} could not be downloaded (HTTP ${response.status}).`);
    }
    return new Uint8Array(await response.arrayBuffer());
  }

  // The game's data files, as [name, bytes] pairs; fetched while the
  // browser compiles the game's code.
  async function fetchData() {
    const list = new URL('data/files.json', base);
    const names = JSON.parse(new TextDecoder().decode(
      await fetchBytes(list, 'The list of the game\'s data files')));
    return Promise.all(names.map(async (name) => [name, await fetchBytes(
      new URL('data/' + name, base), `The game's data file data/${name}`)]));
  }

  function placeData(files) {
    game.FS.mkdir('/data');
    for (const [name, bytes] of files) game.FS.writeFile('/data/' + name, bytes);
  }

  // /save holds the high-score file and LASTPLAY.log; IndexedDB keeps it.
  let syncing = false;
  let syncAgain = false;
  let storageWorks = false;

  function syncStorage() {
    if (!storageWorks) return;
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    game.FS.syncfs(false, (error) => {
      syncing = false;
      if (error) {
        storageWorks = false;
        say('The browser stopped keeping this page\'s files: scores and the last game\'s log are not kept.');
      } else if (syncAgain) {
        syncAgain = false;
        syncStorage();
      }
    });
  }

  function openStorage() {
    game.FS.mkdir('/save');
    return new Promise((resolve) => {
      const refused = () => {
        say('This browser keeps no files for this page (a private window?): the game plays on, but scores and the last game\'s log are not kept.');
        resolve();
      };
      if (!window.indexedDB) {
        refused();
        return;
      }
      try {
        game.FS.mount(game.FS.filesystems.IDBFS, {}, '/save');
      } catch (error) {
        refused();
        return;
      }
      game.FS.syncfs(true, (error) => {
        if (error) {
          try {
            game.FS.unmount('/save');
          } catch (ignored) {
            // Left mounted, it works as memory all the same.
          }
          refused();
        } else {
          storageWorks = true;
          resolve();
        }
      });
    });
  }

  // A log's file name as the replay caption shows it: printable ASCII.
  function logName(text) {
    const name = decodeURIComponent(text.split('/').pop() || '')
      .replace(/[^\x20-\x7e]/g, '_').replace(/^\.+/, '').slice(0, 80);
    return name || 'replay.log';
  }

  function placeLog(name, bytes) {
    try {
      game.FS.mkdir('/replays');
    } catch (error) {
      // Already there.
    }
    game.FS.writeFile('/replays/' + name, bytes);
  }

  function refusal(name) {
    const why = game.UTF8ToString(game.ccall('qb_check_log', 'number', ['string'],
      ['/replays/' + name]));
    if (why) say(`The log ${name} cannot be played: ${why}. The game shows FAILED TO READ LOG! and starts a live game instead.`);
  }

  // The log to watch, fetched into /replays: its name for the command line
  // (null when none was asked for). A log that cannot be had is still
  // named: the game then finds no file, and does what the native game does
  // with a missing log.
  async function loadLog() {
    const asked = params.get('log') || root.dataset.log;
    if (!asked) return null;
    const instead = 'The game shows FAILED TO READ LOG! and starts a live game instead.';
    let url;
    try {
      url = new URL(asked, location.href);
    } catch (error) {
      say(`The log address ${asked} is not an address. ${instead}`);
      return logName(asked);
    }
    const name = logName(url.pathname);
    if (url.origin !== location.origin) {
      say(`Only logs from this site can be watched here, not ${url.href}. ${instead}`);
      return name;
    }
    try {
      const bytes = await fetchBytes(url, `The log ${url.pathname}`);
      if (bytes.length > MAX_LOG_BYTES) throw sentence(`The log ${name} is too large to be a log.`);
      placeLog(name, bytes);
      refusal(name);
    } catch (error) {
      say(`${error.message} ${instead}`);
    }
    return name;
  }

  async function watchDropped(file) {
    if (!started) return;
    if (file.size > MAX_LOG_BYTES) {
      say(`${file.name} is too large to be a replay log.`);
      return;
    }
    const name = logName(file.name);
    placeLog(name, new Uint8Array(await file.arrayBuffer()));
    message.hidden = true;
    refusal(name);
    game.ccall('qb_watch', null, ['string', 'string'], ['/replays/' + name, name]);
  }

  let downloadUrl = null;
  function offerLog() {
    const text = api.lastLog();
    if (text === null) return;
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    download.href = downloadUrl;
    download.hidden = false;
  }

  // ---- the game -------------------------------------------------------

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
    if (failed) return;
    window.requestAnimationFrame(frame);
    if (document.hidden) return;
    readGamepad();
    const events = game._qb_frame(now);
    if (events & EVENT_PICTURE || api.state() === 'paused') {
      paint();
      if (firstFrameMs === null) firstFrameMs = performance.now();
    }
    if (events & EVENT_STORAGE) syncStorage();
    if (events & EVENT_LIVE_LOG) {
      offerLog();
      const text = api.lastLog();
      if (text !== null) root.dispatchEvent(new CustomEvent('quillowbrant:game', { detail: text }));
    }
    if (events & EVENT_EXIT) say('EXIT ends the game on a desktop; in a browser, close the tab to leave.');
    sound.pump();
  }

  async function run(module, data, soundReady) {
    game = module;
    stages.codeMs = performance.now();
    await soundReady;
    placeData(await data);
    stages.dataMs = performance.now();
    await openStorage();
    stages.storageMs = performance.now();
    const log = await loadLog();
    watchedLog = log;
    const pauseAt = Number(params.get('pause_at'));
    const ok = game.ccall('qb_start', 'number', ['string', 'number', 'number'],
      [commandLine(log), Number.isInteger(pauseAt) && pauseAt > 0 ? pauseAt : 0, sound.rate()]);
    if (!ok) {
      const why = printed.filter((line) => /ERROR|failed/.test(line)).map((line) => line.trim());
      say(`The game could not start${why.length ? ': ' + why.join('; ') : '.'}`, true);
      return;
    }
    started = true;
    stages.startedMs = performance.now();
    listen();
    offerLog();
    window.requestAnimationFrame(frame);
  }

  muteButton.setAttribute('aria-pressed', String(sound.muted()));
  muteButton.textContent = sound.muted() ? 'Unmute' : 'Mute';
  muteButton.addEventListener('click', () => {
    const muted = sound.toggleMute();
    muteButton.setAttribute('aria-pressed', String(muted));
    muteButton.textContent = muted ? 'Unmute' : 'Mute';
  });
  fullButton.hidden = !root.requestFullscreen;
  fullButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else root.requestFullscreen().catch(() => {});
  });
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
  const data = fetchData();
  // A page without sound plays on in silence.
  const soundReady = sound.prepare().catch(() => {});
  // Waited for later; until then a failure is not yet anyone's to report.
  data.catch(() => {});
  window.createQuillowbrant({
    locateFile: (name) => new URL(name, base).href,
    print: (line) => {
      printed.push(line);
      if (printed.length > 200) printed.shift();
    },
    printErr: (line) => console.warn(line),
    onAbort: (what) => say(stopped(what), true),
  }).then((module) => run(module, data, soundReady)).catch((error) => say(error && error.sentence ? error.message : stopped(error), true));

  function stopped(what) {
    if (/fetching of the wasm failed|WebAssembly\.instantiate/.test(String(what))) {
      return 'The game\'s code (quillowbrant.wasm) could not be downloaded or started.';
    }
    return `The game stopped: ${what}`;
  }
})();
