// SPDX-License-Identifier: MIT
// hall/site/liveclock.js in node: the index's address is the plain one
// until an answer came; watchers whose clocks are off by up to 30 s either
// way ask the same key at the same moment once they have a few answers; a
// server clock set meanwhile is followed; an answer without a readable
// Date changes nothing.
//   node tests/hall/liveclock.mjs
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const source = join(dirname(fileURLToPath(import.meta.url)), '../../hall/site/liveclock.js');
const { KEY_MS, LiveClock } = await import(pathToFileURL(source).href);

const SERVER_START = Date.UTC(2027, 0, 4, 12, 0, 0);
const TRIP_MS = 8;
// An answer the server sends at serverMs (its Date in whole seconds) to a
// watcher whose clock is skewMs ahead of the server's.
function answer(clock, serverMs, skewMs) {
  clock.learn(new Date(serverMs).toUTCString(), serverMs + skewMs - TRIP_MS / 2, serverMs + skewMs + TRIP_MS / 2);
}

const fresh = new LiveClock();
assert.equal(fresh.indexPath(7, Date.now()), '/api/live/7', 'no key before an answer');

const keys = new Set();
for (let w = 0; w < 1000; ++w) {
  const skew = Math.round((w / 999 - 0.5) * 60000);
  const clock = new LiveClock();
  // Answers at different moments of the server's second, as polls drift.
  for (const at of [20, 1510, 2970]) answer(clock, SERVER_START + at, skew);
  const askedAt = SERVER_START + 10 * KEY_MS + KEY_MS / 2;
  keys.add(clock.indexPath(7, askedAt + skew));
}
assert.deepEqual([...keys], [`/api/live/7?at=${(SERVER_START + 10 * KEY_MS) / KEY_MS}`],
  'a thousand clocks off by up to 30 s ask one key');

const moved = new LiveClock();
for (const at of [20, 1510, 2970]) answer(moved, SERVER_START + at, 0);
// The watcher's clock set 10 s ahead.
answer(moved, SERVER_START + 5020, 10000);
answer(moved, SERVER_START + 6990, 10000);
assert.equal(moved.indexPath(7, SERVER_START + 8250 + 10000), `/api/live/7?at=${(SERVER_START + 8000) / KEY_MS}`,
  'a clock set meanwhile is followed');

const before = moved.indexPath(7, SERVER_START + 9250);
moved.learn(null, 0, 0);
moved.learn('not a date', 0, 0);
assert.equal(moved.indexPath(7, SERVER_START + 9250), before, 'an answer without a Date changes nothing');
console.log('PASS');
