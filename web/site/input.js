// SPDX-License-Identifier: MIT
// The player's input to the game: keys (by KeyboardEvent.code), the mouse's
// buttons on the canvas, the first gamepad (read every animation frame),
// and the touch controls (touch.js), which press the game's own keys. All
// of it becomes the game's key and button state through game.js, so the
// game sees, and its replay log records, one stream of button events
// whichever device moved them.
//
// A key is held while any source holds it (the keyboard, a touch): a
// finger lifted from the pad does not release an arrow the keyboard still
// holds. onDevice(kind) hears 'key', 'gamepad' or 'touch' whenever that
// kind of device is used, so that the page shows the controls in use.
import { game } from './game.js';

const holders = new Map();
const listeners = [];

export function onDevice(listener) {
  listeners.push(listener);
}

function used(kind) {
  for (const listener of listeners) listener(kind);
}

// source holds (down) or lets go of the game's key code. True when the
// game hears that key.
export function press(source, code, down) {
  let who = holders.get(code);
  if (!who) {
    who = new Set();
    holders.set(code, who);
  }
  const before = who.size;
  if (down) who.add(source);
  else who.delete(source);
  if ((before === 0) === (who.size === 0)) return true;
  return game.key(code, down ? 1 : 0);
}

// Lets go of everything source holds (everything, without a source).
export function releaseAll(source) {
  for (const [code, who] of holders) {
    if (source ? !who.has(source) : who.size === 0) continue;
    if (source) who.delete(source);
    else who.clear();
    if (who.size === 0) game.key(code, 0);
  }
}

function typing(target) {
  return target && (target.isContentEditable ||
    /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
}

function onKey(event, down) {
  if (!game.running || event.ctrlKey || event.metaKey || typing(event.target)) return;
  // The browser repeats held keys; the game wants the first press only.
  const held = holders.get(event.code);
  if (down && (event.repeat || (held && held.has('key')))) {
    if (game.key(event.code, 2)) event.preventDefault();
    return;
  }
  if (!game.key(event.code, 2)) return;
  event.preventDefault();
  used('key');
  press('key', event.code, down);
}

let padSeen = false;
export function readGamepad() {
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  const pad = Array.from(pads || []).find((one) => one && one.connected);
  if (!pad) {
    game.gamepad(0, 0, 0);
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
  // A stick at rest or an idle pad is not the player's choice of device.
  const moved = buttons !== 0 || Math.abs(x) > 64 || Math.abs(y) > 64;
  if (moved && !padSeen) used('gamepad');
  padSeen = moved;
  game.gamepad(x, y, buttons);
}

// Everything held comes up when the page loses the focus or is hidden:
// released keys never reach a page without the focus.
export function dropEverything() {
  releaseAll();
  game.mouse(0);
  game.focusLost();
}

export function listenToInput(canvas, unlockSound) {
  for (const [type, down] of [['keydown', true], ['keyup', false]]) {
    window.addEventListener(type, (event) => {
      unlockSound();
      onKey(event, down);
    });
  }
  canvas.addEventListener('pointerdown', (event) => {
    unlockSound();
    canvas.focus();
    // A finger on the picture is no mouse button: the touch controls are
    // the fingers' way to play.
    if (event.pointerType === 'touch') return;
    game.mouse(event.buttons);
    event.preventDefault();
  });
  window.addEventListener('pointerup', (event) => {
    if (event.pointerType !== 'touch') game.mouse(event.buttons);
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  window.addEventListener('pointerdown', unlockSound);
  window.addEventListener('blur', dropEverything);
}
