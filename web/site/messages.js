// SPDX-License-Identifier: MIT
// What the page says to the player: one sentence at a time in #qb-message,
// every sentence kept for the test interface; after a failure (fatal) the
// first sentence says it all and the canvas gives way to it.
const root = document.getElementById('quillowbrant');
const message = document.getElementById('qb-message');
const gate = document.getElementById('qb-sound-gate');
const sentences = [];
let failed = false;

export function say(text, fatal) {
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

export function hideMessage() {
  message.hidden = true;
}

export const hasFailed = () => failed;
export const saidSoFar = () => sentences.slice();

// An error whose message is the sentence the page shows.
export function sentence(text) {
  const error = new Error(text);
  error.sentence = true;
  return error;
}

// A status line of the hall's boxes (the upload's, the live game's): its
// text, its kind ('good', 'bad' or none) and an optional link after it.
export function sayInStatus(status, text, kind, link) {
  status.textContent = text;
  status.className = 'hall-status ' + (kind || '');
  if (link) {
    status.append(' ');
    const a = document.createElement('a');
    a.href = link.href;
    a.textContent = link.text;
    status.append(a);
  }
}
