// SPDX-License-Identifier: MIT
// "Play live": on a page served by a hall (hallinfo.js), the next game
// streams to the hall as it is played, under the name of the upload's
// field, so that anyone may watch it at the hall's /live/ID a few seconds
// behind. The address's live=NAME does what the box does, with that name.
//
// At the game's start the hall gets the log's header values (POST
// /api/live, which answers the game's id and its write token); every
// half second the events recorded since the last batch, each with its frame,
// and the frame the recording is complete to (game.liveRecording); while
// the game stands still (paused, or a hidden page, whose game pauses) an
// empty batch every few seconds, so that the hall does not take it for
// abandoned; at game over the whole LASTPLAY.log, and then its verdict is
// followed as an upload's is (verdict.js). Sending never holds the game:
// batches wait in a queue and go one at a time; a slow or lost network
// keeps them queued and sends them when it can. Past MAX_QUEUED batches
// (about two minutes) the live game is lost: nothing more is sent, and the
// log can still be sent with the upload form afterwards. After a failed
// send the page asks the hall how far the stream got, and drops what it
// already holds, so that a batch is never appended twice.
//
// window.quillowbrant.liveId() is the live game's id once the hall has
// answered, else null.
import { game } from './game.js';
import { hallInfo } from './hallinfo.js';
import { sayInStatus } from './messages.js';
import { followVerdict, gaveUpSentence, goneSentence } from './verdict.js';

// Half a second: a watcher behind a cache is that much nearer the player.
const BATCH_MS = 500;
const STILL_MS = 4000;
const LOOK_MS = 100;
const RETRY_MS = 1500;
const LONGEST_RETRY_MS = 15000;
export const MAX_QUEUED = 240;

const root = document.getElementById('quillowbrant');
const box = document.getElementById('qb-hall');
const toggle = document.getElementById('qb-live-on');
const nameField = document.getElementById('qb-hall-name');
const status = document.getElementById('qb-live-status');
const params = new URLSearchParams(location.search);
let liveId = null;

if (window.quillowbrant) window.quillowbrant.liveId = () => liveId;
if (root && box && toggle && nameField && status) hallInfo.then((hall) => hall && hall.live && offerLive(hall));

// The recording as game.liveRecording gives it, or null without one.
function readRecording(from) {
  const text = game.running ? game.liveRecording(from) : '';
  if (!text) return null;
  const lines = text.slice(0, -1).split('\n');
  const [seed, type, level, version, complete, count] = lines[0].split(' ').map(Number);
  const events = lines.slice(1).map((line) => line.split(' ').map(Number));
  return { seed, type, level, version, complete, count, events };
}

function offerLive(hall) {
  const asked = params.get('live');
  if (asked !== null && asked.trim()) {
    nameField.value = asked.trim();
    toggle.checked = true;
  }
  document.getElementById('qb-live').hidden = false;
  box.hidden = false;
  let before = 'loading';
  let current = null;
  const url = (path) => new URL(path, location.href);

  const say = (text, kind, link) => sayInStatus(status, text, kind, link);

  // The game's first frames may come before its recording starts: the
  // start waits for it.
  async function begin(recording) {
    const name = nameField.value.trim();
    if (!name) {
      say('Live games need your name in the field above.', 'bad');
      return;
    }
    const stream = { id: null, token: null, sent: 0, frames: 0, takenMs: 0, queue: [],
      sending: false, over: false, retryMs: RETRY_MS };
    current = stream;
    say('Going live\u2026', 'wait');
    let response;
    let answer = {};
    try {
      response = await fetch(url(hall.live), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name, seed: recording.seed, type: recording.type,
          level: recording.level, version: recording.version }),
      });
      answer = await response.json().catch(() => ({}));
    } catch (error) {
      response = null;
    }
    if (!response || response.status !== 201) {
      stream.over = true;
      say(`This game is not live: ${answer.error || 'the hall could not be reached'}.`, 'bad');
      return;
    }
    stream.id = answer.id;
    stream.token = answer.token;
    liveId = answer.id;
    say(`Live as game ${answer.id}:`, 'good', { href: url(hall.livePage + answer.id).href, text: 'watch it' });
    pump(stream);
  }

  function lose(stream, why) {
    stream.over = true;
    stream.queue = [];
    say(`The live game is lost (${why}); you can still send its log when it ends.`, 'bad');
  }

  function take(stream, now) {
    const recording = readRecording(stream.sent);
    if (!recording || recording.complete < stream.frames) return;
    const moved = recording.events.length > 0 || recording.complete > stream.frames;
    if (now - stream.takenMs < (moved ? BATCH_MS : STILL_MS)) return;
    stream.takenMs = now;
    stream.queue.push({ kind: 'events',
      body: JSON.stringify({ events: recording.events, frames: recording.complete, score: game.score() }),
      frames: recording.complete });
    stream.sent += recording.events.length;
    stream.frames = recording.complete;
    if (stream.queue.length > MAX_QUEUED) lose(stream, 'the network held too much of it back');
    else pump(stream);
  }

  // After a failed send: what the hall already holds leaves the queue.
  async function catchUp(stream) {
    try {
      const index = await (await fetch(url(`${hall.live}/${stream.id}`), { cache: 'no-store' })).json();
      while (stream.queue.length && stream.queue[0].kind === 'events' &&
        stream.queue[0].frames <= index.frames && stream.queue[0].frames < stream.frames) {
        stream.queue.shift();
      }
      if (index.state !== 'live' && stream.queue.length && stream.queue[0].kind === 'end' &&
        index.upload) {
        stream.queue = [];
        followEnd(index.upload);
      }
    } catch (error) {
      // Still unreachable: the next try asks again.
    }
  }

  async function pump(stream) {
    if (stream.sending || stream.id === null || !stream.queue.length) return;
    stream.sending = true;
    const item = stream.queue[0];
    let response = null;
    let answer = {};
    try {
      response = await fetch(url(`${hall.live}/${stream.id}/${item.kind}`), {
        method: 'POST',
        headers: { 'X-Live-Token': stream.token,
          'Content-Type': item.kind === 'end' ? 'text/plain' : 'application/json' },
        body: item.body,
      });
      answer = await response.json().catch(() => ({}));
    } catch (error) {
      response = null;
    }
    stream.sending = false;
    if (response && (response.status === 200 || response.status === 202)) {
      stream.queue.shift();
      stream.retryMs = RETRY_MS;
      if (item.kind === 'end') followEnd(answer.id);
      pump(stream);
      return;
    }
    if (response && (response.status === 400 || (response.status === 409 && answer.state))) {
      stream.over = true;
      stream.queue = [];
      say(`The hall ended this live game: ${answer.reason || answer.error}.`, 'bad');
      return;
    }
    // A network error, a busy hall or a batch that met another: ask again later.
    const said = response ? Number(response.headers.get('Retry-After')) * 1000 : NaN;
    const delay = Math.min(LONGEST_RETRY_MS, Number.isFinite(said) && said > 0 ? said : stream.retryMs);
    stream.retryMs = Math.min(LONGEST_RETRY_MS, stream.retryMs * 2);
    setTimeout(async () => {
      if (!response || response.status === 409) await catchUp(stream);
      pump(stream);
    }, delay);
  }

  function followEnd(replay) {
    const before = `Game ${liveId} ended live. `;
    followVerdict(url(hall.replay + replay), {
      waiting: (state) => say(before + (state === 'verifying' ? 'The hall replays it\u2026'
        : 'It waits for its turn\u2026'), 'wait'),
      verified: (r) => say(`${before}Verified: ${r.score.toLocaleString('en-US')} points, rank ${r.rank}.`,
        'good', { href: url(hall.watch + replay).href, text: 'Watch it' }),
      rejected: (r) => say(`${before}Rejected: ${r.reason}.`, 'bad'),
      gone: () => say(before + goneSentence(replay), 'bad'),
      gaveUp: (seconds) => say(before + gaveUpSentence(replay, seconds), 'bad'),
    });
  }

  root.addEventListener('quillowbrant:game', (event) => {
    const stream = current;
    current = null;
    if (!stream || stream.over) return;
    stream.over = true;
    stream.queue.push({ kind: 'end', body: event.detail, frames: Infinity });
    pump(stream);
  });

  let starting = false;
  setInterval(() => {
    const state = game.state();
    const inGame = state === 'play' || state === 'paused';
    if (state === 'play' && !inGameBefore(before) && !game.replaying() && toggle.checked) starting = true;
    if (!inGame) starting = false;
    const recording = starting ? readRecording(0) : null;
    if (recording) {
      starting = false;
      begin(recording);
    }
    before = state;
    if (current && !current.over && inGame) take(current, performance.now());
  }, LOOK_MS);
}

function inGameBefore(state) {
  return state === 'play' || state === 'paused';
}
