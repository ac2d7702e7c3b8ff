// SPDX-License-Identifier: MIT
// window.quillowbrant, the test interface (docs/ARCHITECTURE.md lists it):
// what the game shows and keeps, read through game.js, and what the page
// has said and printed.
import { game } from './game.js';
import { lastLog } from './logs.js';
import { saidSoFar } from './messages.js';
import { touchControls } from './touch.js';

// page: { printed(), sound, restart(), timings(), awake() } from the start-up.
export function makeTestInterface(page) {
  return {
    state: () => game.state(),
    frames: () => game.frames(),
    trail: () => {
      const text = game.trail();
      return text ? text.slice(0, -1).split('\n') : [];
    },
    image: () => (game.running ? game.image() : null),
    score: () => game.score(),
    gameOverScore: () => game.gameOverScore(),
    lastLog: () => (game.running ? lastLog() : null),
    // The high-score file as kept in the browser: its eight numbers, or null.
    highScores: () => {
      const text = game.running ? game.readText(game.highScorePath()) : null;
      return text === null ? null : text.trim().split(/\s+/).map(Number);
    },
    // What the page has said, oldest first.
    messages: saidSoFar,
    // The game's own output lines (its standard output), the last 200.
    output: page.printed,
    // The sound: the output's state, its rate, the underruns counted, and
    // since the last call the frames mixed, the most voices sounding and
    // the largest sample (of 32767).
    audio: () => page.sound.figures(),
    // The module player's output (signed 16-bit stereo) for the first
    // seconds of data/NAME, as modrender writes it.
    renderModule: (name, seconds, rate) => game.renderModule('/data/' + name, seconds, rate || 44100),
    // Times every frame of play from now on; passTimes() gives, for the
    // whole pass (its first four fields) and for its update, draw and
    // collide phases, the count, mean, 99th percentile and maximum in
    // microseconds, as qbreplay --timedemo does.
    timePasses: (on) => game.timePasses(on),
    passTimes: () => {
      const all = game.passTimes();
      const figures = {};
      ['pass', 'update', 'draw', 'collide'].forEach((phase, i) => {
        const [passes, meanUs, p99Us, maxUs] = all.slice(4 * i, 4 * i + 4);
        figures[phase] = { passes, meanUs, p99Us, maxUs };
      });
      return { ...figures.pass, phases: figures };
    },
    togglePause: () => game.running && game.togglePause(),
    // Fast-forwards a replay while on, as F held does.
    fastForward: (on) => game.running && game.fastForward(on),
    // Plays the log the page was opened with again from its start.
    restart: page.restart,
    // When the page had its code compiled, its data, its storage, the game
    // started and its first frame presented, in ms since it was opened.
    timings: page.timings,
    // null while the touch controls are hidden, else the place of each
    // control ({x, y, width, height} in CSS pixels of the page).
    touchControls,
    // Whether the page holds a screen wake lock now.
    awake: page.awake,
  };
}
