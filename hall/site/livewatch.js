// SPDX-License-Identifier: MIT
// The live page (/live/ID) around the browser build's page: plays the live
// game a few seconds behind its player, exactly, through the game's own
// module (/play/game.js).
//
// It polls the game's index (GET /api/live/ID, cacheable for a second,
// under an address that changes every half second: liveclock.js) twice a
// second and fetches every segment as it is complete (immutable, so
// any cache between serves them); once the first event is known it writes
// the log so far (header and events) and plays it, then hands the replay
// each segment's events as they come and holds it at the frame the stream
// is complete to (game.liveHold), so that no frame runs before its events
// are known. The speed keeps about TARGET_MS of buffer: a few per cent
// slower when the buffer runs low, faster when it grows; a watcher who
// joins late (more than CATCH_UP_MS behind) plays at up to FASTEST times
// the speed (four seconds a second per second behind, at least 1.25, so
// that the gap closes by a few per cent every 100 ms look) until it is near
// the live edge, and the page says it is catching up. At the game's end
// the hold is lifted; when the replay reaches its result and the hall has
// its verdict, the page shows the verdict and the rank and becomes the
// game's /watch/ID page (the address through the history API; the picture
// and the trail stay).
import { game } from '/play/game.js';
import { LiveClock } from '/hall/liveclock.js';

const POLL_MS = 500;
const LOOK_MS = 100;
const FRAME_MS = 16;
const TARGET_MS = 2000;
const CATCH_UP_MS = 3000;
const FASTEST = 128; // LiveWatch's own bound
const CLOSING_MS = 250; // the catch-up's speed is the gap over this
const NEAR = 0.04; // the speed stays within this of 1 near the live edge
const PARALLEL = 8;

const facts = document.getElementById('live-facts');
const id = facts.dataset.live;
const shown = {
  score: document.getElementById('live-score'),
  time: document.getElementById('live-time'),
  state: document.getElementById('live-state'),
  buffer: document.getElementById('live-buffer'),
  verdict: document.getElementById('live-verdict'),
  title: document.getElementById('live-title'),
};
const LOG = '/replays/live-' + id + '.log';

function playTime(frames) {
  const seconds = Math.floor((frames * FRAME_MS) / 1000);
  return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
}

function logText(index, events) {
  const pad = (n) => String(n).padStart(8, ' ');
  let text = `quillowbrant. KeyLog Ver. ${pad(index.version)}\nlength: ${events.length}\nscore: 0\n` +
    `seed: ${index.seed}\nlevel: ${index.level}\ntype: ${index.type}\nversion: ${pad(index.version)}\n`;
  let previous = 0;
  for (const [frame, code, kind] of events) {
    text += `${frame - previous}, ${code}, ${kind}\n`;
    previous = frame;
  }
  return text;
}

game.started().then(() => {
  let index = null;
  const events = []; // [frame, code, kind], frames from the start
  let segments = 0; // fetched, in order
  let fetching = false;
  let playing = false;
  let handed = 0; // events the replay holds
  let done = false;
  const clock = new LiveClock();

  async function poll() {
    try {
      const sentMs = Date.now();
      // Past the browser's own cache, which may still hold the key's answer
      // from the poll before (a proxy's cache still answers for the hall).
      const answer = await fetch(clock.indexPath(id, sentMs), { cache: 'no-cache' });
      clock.learn(answer.headers.get('Date'), sentMs, Date.now());
      if (answer.ok) index = await answer.json();
    } catch (error) {
      // The next poll asks again.
    }
    if (index) {
      shown.score.textContent = (index.score || 0).toLocaleString('en-US');
      shown.state.textContent = index.state;
      await fetchSegments();
    }
    if (!done) setTimeout(poll, POLL_MS);
  }

  async function fetchSegments() {
    if (fetching) return;
    fetching = true;
    try {
      while (segments < index.segments) {
        const batch = [];
        for (let k = segments; k < Math.min(index.segments, segments + PARALLEL); ++k) {
          batch.push(fetch(`/api/live/${id}/segments/${k}`).then((r) => {
            if (!r.ok) throw new Error(`segment ${k}: ${r.status}`);
            return r.json();
          }));
        }
        const got = await Promise.all(batch);
        for (const segment of got) events.push(...segment.events);
        segments += got.length;
        hand();
      }
    } catch (error) {
      // Asked again at the next poll.
    }
    fetching = false;
  }

  // The complete frames known: all of them once the game has ended (a
  // stream abandoned or rejected on the way stops where it stopped).
  function complete() {
    const ended = index.upload !== null && index.state !== 'abandoned';
    return ended && segments >= index.segments ? -1 : segments * index.segmentFrames;
  }

  function hand() {
    if (!playing) {
      if (!events.length) return;
      game.mkdir('/replays');
      game.writeFile(LOG, logText(index, events));
      game.watch(LOG, `live ${id}`);
      handed = events.length;
      playing = true;
    } else if (handed < events.length) {
      const more = [];
      for (let i = handed; i < events.length; ++i) {
        const [frame, code, kind] = events[i];
        more.push([frame - events[i - 1][0], code, kind]);
      }
      if (!game.liveAppend(more)) return;
      handed = events.length;
    }
    game.liveHold(complete());
  }

  function pace() {
    if (!playing || !index) return;
    const counted = game.liveCounted();
    const edge = complete();
    const aheadMs = edge < 0 ? 0 : Math.max(0, edge - counted) * FRAME_MS;
    let speed = 1;
    if (edge >= 0 && aheadMs > CATCH_UP_MS) {
      speed = Math.min(FASTEST, Math.max(1.25, aheadMs / CLOSING_MS));
      shown.buffer.textContent = `catching up: ${(aheadMs / 1000).toFixed(0)} s to the live edge`;
    } else if (edge >= 0) {
      speed = 1 + Math.max(-NEAR, Math.min(NEAR, ((aheadMs - TARGET_MS) / TARGET_MS) * NEAR));
      shown.buffer.textContent = `${(aheadMs / 1000).toFixed(1)} s`;
    } else {
      shown.buffer.textContent = 'the game is over';
    }
    game.liveSpeed(speed);
    facts.dataset.speed = String(speed);
    facts.dataset.behindMs = String(aheadMs);
    if (counted >= 0) shown.time.textContent = playTime(counted);
    const stopped = index.state === 'abandoned' || (index.state === 'rejected' && index.upload === null);
    if (!done && ((index.state !== 'live' && game.state() === 'result') ||
      (stopped && segments >= index.segments && counted >= edge))) finish();
  }

  function finish() {
    if (index.state === 'ended' && index.replay === null) return; // the verdict is coming
    done = true;
    if (index.replay !== null) {
      shown.verdict.textContent = `Verified: ${index.score.toLocaleString('en-US')} points, rank ${index.rank}.`;
      shown.verdict.className = 'result good';
      shown.title.textContent = `Game #${index.replay}`;
      facts.dataset.replay = String(index.replay);
      history.replaceState(null, '', `/watch/${index.replay}`);
    } else {
      shown.verdict.textContent = `${index.state === 'abandoned' ? 'Abandoned' : 'Rejected'}: ${index.reason}.`;
      shown.verdict.className = 'result bad';
    }
  }

  poll();
  setInterval(pace, LOOK_MS);
});
