// SPDX-License-Identifier: MIT
// The game's picture on the page's canvas and the room it takes: scaled by
// the largest whole number of device pixels per game pixel that fits
// (fitted to the width on a screen narrower than the game), beside the
// touch controls in landscape and above them in portrait, never under
// them; and the full-screen button, which says so where a browser has no
// full screen (an iPhone's).
import { HEIGHT, WIDTH } from './constants.js';
import { game } from './game.js';
import { say } from './messages.js';
import { touchShown } from './touch.js';

const root = document.getElementById('quillowbrant');
const canvas = document.getElementById('qb-canvas');
const pad = document.getElementById('qb-pad');
const buttons = document.getElementById('qb-touch-buttons');
let painter = null;
let picture = null;

export function paint() {
  if (!painter) {
    painter = canvas.getContext('2d');
    picture = painter.createImageData(WIDTH, HEIGHT);
  }
  picture.data.set(game.canvasPixels());
  painter.putImageData(picture, 0, 0);
}

const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement;

export function fit() {
  const ratio = window.devicePixelRatio || 1;
  const fullscreen = fullscreenElement() === root;
  const touching = touchShown();
  const landscape = window.innerWidth > window.innerHeight;
  let room = root.clientWidth - 16;
  // Room kept for what stands below the picture: the page's buttons and
  // help (none in full screen), or in portrait the touch controls.
  let below = fullscreen ? 0 : 120;
  if (touching && landscape) {
    room -= pad.offsetWidth + buttons.offsetWidth + 32;
    below = fullscreen ? 0 : 48;
  } else if (touching) {
    below = Math.max(pad.offsetHeight, buttons.offsetHeight) + (fullscreen ? 24 : 96);
  }
  const height = Math.max(HEIGHT / ratio, window.innerHeight - below);
  const scale = Math.floor(Math.min(room * ratio / WIDTH, height * ratio / HEIGHT));
  let cssWidth = scale >= 1 ? WIDTH * scale / ratio : Math.max(room, 1);
  // Fitted, not whole-number scaled, a picture too big for a small screen.
  if (scale < 1 && cssWidth * HEIGHT / WIDTH > height) cssWidth = Math.max(height * WIDTH / HEIGHT, 1);
  canvas.style.width = cssWidth + 'px';
  canvas.style.height = cssWidth * HEIGHT / WIDTH + 'px';
}

export function setUpFullScreen(button) {
  const request = root.requestFullscreen || root.webkitRequestFullscreen;
  button.addEventListener('click', () => {
    if (!request) {
      say('This browser has no full screen for a page: add the page to the home screen ' +
        '(the browser\'s Share or menu button) to play it without the browser around it.');
      return;
    }
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    const asked = request.call(root, { navigationUI: 'hide' });
    if (asked && asked.catch) {
      asked.catch(() => say('The browser refused the full screen here.'));
    }
  });
  document.addEventListener('fullscreenchange', fit);
  document.addEventListener('webkitfullscreenchange', fit);
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
}
