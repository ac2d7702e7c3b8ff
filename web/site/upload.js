// SPDX-License-Identifier: MIT
// "Send this game to the hall": when the page is served by a quillowbrant
// hall, a link leads back to its ranking, and every live game played to its
// end may be posted to the hall with a name (remembered in the browser's
// localStorage), and its verdict is followed in place: queued, verifying,
// then verified with its rank and a Watch link, or rejected with the
// reason (verdict.js follows it, as the hall's own page does); an earlier
// upload of the same game (409) is shown instead, and a busy hall (429,
// 503) asks to try later. A log longer than the hall takes (hall.json's
// maxLogBytes) is not sent: the page says so.
//
// How the page knows it is in a hall: hallinfo.js (hall.json: the addresses
// of its upload, replay and watch API and its log limit); served by any
// other web server the form stays hidden.
// page.js announces each live game with a "quillowbrant:game" event on
// #quillowbrant, the log's text as its detail.
import { hallInfo } from './hallinfo.js';
import { sayInStatus } from './messages.js';
import { followVerdict, gaveUpSentence, goneSentence } from './verdict.js';

const root = document.getElementById('quillowbrant');
const box = document.getElementById('qb-hall');
if (root && box) offerUploads();

function offerUploads() {
  const form = document.getElementById('qb-hall-form');
  const nameField = document.getElementById('qb-hall-name');
  const send = document.getElementById('qb-hall-send');
  const status = document.getElementById('qb-hall-status');
  const NAME_KEY = 'quillowbrant.hall.name';
  const MAX_NAME = 24;
  let hall = null;
  let pending = null;

  const say = (text, kind, link) => sayInStatus(status, text, kind, link);

  try {
    nameField.value = window.localStorage.getItem(NAME_KEY) || '';
  } catch (error) {
    // No storage (a private window): the name is typed each time.
  }

  hallInfo.then((info) => {
    if (!info) return;
    hall = info;
    const home = document.getElementById('qb-hall-home');
    if (home && info.home) {
      home.href = new URL(info.home, location.href).href;
      home.hidden = false;
    }
  });

  root.addEventListener('quillowbrant:game', (event) => {
    if (!hall) return;
    pending = event.detail;
    box.hidden = false;
    send.disabled = false;
    say('', '');
  });

  function watchLink(id) {
    return { href: new URL(hall.watch + id, location.href).href, text: 'Watch it' };
  }

  function follow(id, before) {
    followVerdict(new URL(hall.replay + id, location.href), {
      waiting: (state) => say(before + (state === 'verifying' ? `The hall replays game #${id}\u2026`
        : `Game #${id} waits for its turn\u2026`), 'wait'),
      verified: (r) => say(`${before}Verified: ${r.score.toLocaleString('en-US')} points, rank ${r.rank}.`,
        'good', watchLink(id)),
      rejected: (r) => say(`${before}Rejected: ${r.reason}.`, 'bad'),
      gone: () => say(before + goneSentence(id), 'bad'),
      gaveUp: (seconds) => say(before + gaveUpSentence(id, seconds), 'bad'),
    });
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!hall || pending === null) return;
    const name = nameField.value.trim();
    if (name.length < 1 || Array.from(name).length > MAX_NAME) {
      say(`Your name, please: 1 to ${MAX_NAME} characters.`, 'bad');
      return;
    }
    try {
      window.localStorage.setItem(NAME_KEY, name);
    } catch (error) {
      // Not remembered; sent all the same.
    }
    const bytes = new TextEncoder().encode(pending).length;
    if (Number.isInteger(hall.maxLogBytes) && bytes > hall.maxLogBytes) {
      say(`This game's log is ${bytes.toLocaleString('en-US')} bytes, too long for this hall, ` +
        `which takes logs of up to ${hall.maxLogBytes.toLocaleString('en-US')} bytes: it is not sent. ` +
        'Download LASTPLAY.log to keep it.', 'bad');
      return;
    }
    const body = new FormData();
    body.append('name', name);
    body.append('log', new Blob([pending], { type: 'text/plain' }), 'LASTPLAY.log');
    send.disabled = true;
    say('Sending\u2026', 'wait');
    let response;
    let answer = {};
    try {
      response = await fetch(new URL(hall.upload, location.href), { method: 'POST', body });
      answer = await response.json().catch(() => ({}));
    } catch (error) {
      say('The game did not reach the hall: try again.', 'bad');
      send.disabled = false;
      return;
    }
    if (response.status === 202) {
      pending = null;
      follow(answer.id, `Sent as game #${answer.id}. `);
    } else if (response.status === 409) {
      pending = null;
      if (answer.id) follow(answer.id, `This game was sent before, as game #${answer.id}. `);
      else say('This game was sent before.', 'bad');
    } else if (response.status === 429 || response.status === 503) {
      say(`The hall is busy: try again later${answer.error ? ` (${answer.error})` : ''}.`, 'bad');
      send.disabled = false;
    } else {
      say(answer.error ? `The hall refused it: ${answer.error}.` : `The hall answered ${response.status}.`, 'bad');
      send.disabled = false;
    }
  });
}
