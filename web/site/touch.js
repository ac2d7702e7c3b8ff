// SPDX-License-Identifier: MIT
// The touch controls: a direction pad and the fire (Z), jump (X) and pause
// (P) buttons, shown beside or below the picture on a device whose primary
// pointer is coarse or from the first touch, hidden again when a key or a
// gamepad is used. A touch presses the game's own keys through input.js,
// so the game and its replay log see the same button events as from keys.
//
// Every finger is followed on its own (several at once steer, rise and
// fire). A finger acts where it lands: on the pad it holds the direction of
// its place around the pad's centre (eight of them: between two arms both
// are held) and follows the thumb as it slides; on a button it holds the
// button until it is lifted or slides off. A lifted or cancelled finger
// (a call, the browser taking the gesture) lets go of all it held.
import { onDevice, press } from './input.js';

const root = document.getElementById('quillowbrant');
const pad = document.getElementById('qb-pad');
const buttons = document.getElementById('qb-touch-buttons');
const arms = {};
for (const arm of pad.querySelectorAll('[data-dir]')) arms[arm.dataset.dir] = arm;
const keys = {};
for (const button of buttons.querySelectorAll('[data-key]')) keys[button.dataset.name] = button;

// The pad's eight directions, from the angle of the finger around its centre.
const DIRECTION_KEYS = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight' };
const SECTORS = [['right'], ['right', 'down'], ['down'], ['down', 'left'], ['left'],
  ['left', 'up'], ['up'], ['up', 'right']];
// Inside this part of the pad's half width the thumb holds no direction.
const DEAD_ZONE = 0.18;

const fingers = new Map();
let shown = false;
const shownListeners = [];

function inside(rect, x, y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

function padKeys(x, y) {
  const rect = pad.getBoundingClientRect();
  const dx = x - (rect.left + rect.width / 2);
  const dy = y - (rect.top + rect.height / 2);
  if (Math.hypot(dx, dy) < DEAD_ZONE * rect.width / 2) return [];
  const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4));
  return SECTORS[(sector + 8) % 8].map((name) => DIRECTION_KEYS[name]);
}

// Holds exactly codes for the finger, letting go of the rest it held.
function hold(finger, codes) {
  const source = `touch${finger.id}`;
  for (const code of finger.codes) if (!codes.includes(code)) press(source, code, false);
  for (const code of codes) if (!finger.codes.includes(code)) press(source, code, true);
  finger.codes = codes;
  for (const button of Object.values(keys)) {
    button.classList.toggle('held', [...fingers.values()].some((one) => one.codes.includes(button.dataset.key)));
  }
}

function landed(touch) {
  const x = touch.clientX;
  const y = touch.clientY;
  if (inside(pad.getBoundingClientRect(), x, y)) return { on: 'pad', codes: padKeys(x, y) };
  for (const button of Object.values(keys)) {
    if (inside(button.getBoundingClientRect(), x, y)) return { on: button, codes: [button.dataset.key] };
  }
  return null;
}

function onStart(event) {
  show();
  let ours = false;
  for (const touch of event.changedTouches) {
    const place = landed(touch);
    if (!place) continue;
    ours = true;
    const finger = { id: touch.identifier, on: place.on, codes: [] };
    fingers.set(touch.identifier, finger);
    hold(finger, place.codes);
  }
  // No scrolling, zooming, selection or long-press menu from a finger on
  // the controls, and no mouse events made up after it.
  if (ours && event.cancelable) event.preventDefault();
}

function onMove(event) {
  let ours = false;
  for (const touch of event.changedTouches) {
    const finger = fingers.get(touch.identifier);
    if (!finger) continue;
    ours = true;
    if (finger.on === 'pad') {
      hold(finger, padKeys(touch.clientX, touch.clientY));
    } else if (finger.codes.length &&
        !inside(finger.on.getBoundingClientRect(), touch.clientX, touch.clientY)) {
      hold(finger, []);
    }
  }
  if (ours && event.cancelable) event.preventDefault();
}

function onEnd(event) {
  let ours = false;
  for (const touch of event.changedTouches) {
    const finger = fingers.get(touch.identifier);
    if (!finger) continue;
    ours = true;
    hold(finger, []);
    fingers.delete(touch.identifier);
  }
  if (ours && event.cancelable) event.preventDefault();
}

function setShown(on) {
  if (on === shown) return;
  shown = on;
  if (!on) {
    for (const finger of fingers.values()) hold(finger, []);
    fingers.clear();
  }
  pad.hidden = !on;
  buttons.hidden = !on;
  root.classList.toggle('touching', on);
  for (const listener of shownListeners) listener(on);
}

function show() {
  setShown(true);
}

export const touchShown = () => shown;
export function onTouchShown(listener) {
  shownListeners.push(listener);
}

function rectOf(element) {
  const rect = element.getBoundingClientRect();
  return { x: rect.left + window.scrollX, y: rect.top + window.scrollY, width: rect.width, height: rect.height };
}

// The test interface's view: null while hidden, else each control's place.
export function touchControls() {
  if (!shown) return null;
  return {
    up: rectOf(arms.up), down: rectOf(arms.down), left: rectOf(arms.left), right: rectOf(arms.right),
    fire: rectOf(keys.fire), jump: rectOf(keys.jump), pause: rectOf(keys.pause),
  };
}

export function listenToTouch() {
  const options = { passive: false };
  document.addEventListener('touchstart', onStart, options);
  document.addEventListener('touchmove', onMove, options);
  document.addEventListener('touchend', onEnd, options);
  // The browser took the gesture: the finger lets go as if lifted.
  document.addEventListener('touchcancel', onEnd, options);
  for (const element of [pad, buttons]) {
    element.addEventListener('contextmenu', (event) => event.preventDefault());
  }
  onDevice((kind) => {
    if (kind !== 'touch') setShown(false);
  });
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) show();
}
