// SPDX-License-Identifier: MIT
// The live games' load client, for bench/hall_live.sh: GAMES synthetic
// players stream real logs to a hall as if they were played now (the
// events of frame F are due F * 16 ms after the start, one batch every
// BATCH_MS, the final log at the end), while WATCHERS watchers of each game
// poll its index every POLL_MS (each at its own moment, under the address
// hall/site/liveclock.js gives) and fetch every segment as it is complete,
// as /live/ID's page does. BATCH_MS and POLL_MS
// are the pages' own (web/site/live.js, hall/site/livewatch.js) unless given.
//
//   node bench/hall/live_watchers.mjs URL LOG...
//     (env: WATCHERS, SECONDS, BATCH_MS, POLL_MS, CLOCK_SKEW_MS)
//
// CLOCK_SKEW_MS sets each watcher's own clock off by up to that much either
// way, as the clocks of a thousand machines are.
//
// URL must be a loopback address. Prints one JSON line ("result: {...}"):
// the requests the watchers sent and their answers by status, the delay
// from an event's moment at the player to its segment's arrival at a
// watcher (p50, p95, max; in ms), and for each game the time from its
// final log's answer to its verdict in the index.
import { readFileSync } from 'node:fs';
import http from 'node:http';

import { LiveClock } from '../../hall/site/liveclock.js';
import { eventsOf } from './live_log.mjs';

const [url, ...logs] = process.argv.slice(2);
const WATCHERS = Number(process.env.WATCHERS || 1000);
const SECONDS = Number(process.env.SECONDS || 40);
const BATCH_MS = Number(process.env.BATCH_MS || 500);
const POLL_MS = Number(process.env.POLL_MS || 500);
const CLOCK_SKEW_MS = Number(process.env.CLOCK_SKEW_MS || 0);
const FRAME_MS = 16;
const target = new URL(url);
if (!['127.0.0.1', 'localhost', '[::1]'].includes(target.hostname)) throw new Error('loopback only');
const agent = new http.Agent({ keepAlive: true, maxSockets: 256 });

function request(method, path, body, headers = {}) {
  return new Promise((done) => {
    const sent = http.request({ host: target.hostname, port: target.port, method, path, agent,
      headers: { ...headers, ...(body ? { 'Content-Length': Buffer.byteLength(body) } : {}) } }, (answer) => {
      const chunks = [];
      answer.on('data', (chunk) => chunks.push(chunk));
      answer.on('end', () => done({ status: answer.statusCode, headers: answer.headers,
        body: Buffer.concat(chunks).toString() }));
    });
    sent.on('error', () => done({ status: 0, headers: {}, body: '' }));
    if (body) sent.write(body);
    sent.end();
  });
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const statuses = {};
const delays = [];
const verdictMs = [];
let watcherRequests = 0;
let stop = false;

async function player(log, index) {
  const { header, events } = eventsOf(log);
  const started = await request('POST', '/api/live', JSON.stringify({ name: `bench ${index}`,
    seed: header.seed, type: header.type, level: header.level, version: 60513 }),
  { 'Content-Type': 'application/json' });
  if (started.status !== 201) throw new Error(`start: ${started.status} ${started.body}`);
  const { id, token } = JSON.parse(started.body);
  const t0 = Date.now();
  const game = { id, t0 };
  const watching = [];
  for (let w = 0; w < WATCHERS; ++w) watching.push(watcher(game, Math.random() * POLL_MS));
  let sent = 0;
  const last = events[events.length - 1][0] + 1;
  while (!stop) {
    await sleep(BATCH_MS);
    const complete = Math.min(last, Math.floor((Date.now() - t0) / FRAME_MS));
    const batch = [];
    while (sent < events.length && events[sent][0] < complete) batch.push(events[sent++]);
    const answer = await request('POST', `/api/live/${id}/events`,
      JSON.stringify({ events: batch, frames: complete, score: 0 }),
      { 'Content-Type': 'application/json', 'X-Live-Token': token });
    if (answer.status !== 200) throw new Error(`batch: ${answer.status} ${answer.body}`);
    if (complete >= last || Date.now() - t0 > SECONDS * 1000) break;
  }
  const ended = await request('POST', `/api/live/${id}/end`, log,
    { 'Content-Type': 'text/plain', 'X-Live-Token': token });
  if (ended.status !== 202) throw new Error(`end: ${ended.status} ${ended.body}`);
  const endedAt = Date.now();
  for (;;) {
    const index = JSON.parse((await request('GET', `/api/live/${id}`)).body);
    if (index.replay !== null || index.state === 'rejected') {
      verdictMs.push(Date.now() - endedAt);
      break;
    }
    await sleep(20);
  }
  game.over = true;
  await Promise.all(watching);
}

async function watcher(game, offsetMs) {
  await sleep(offsetMs);
  let next = 0;
  const clock = new LiveClock();
  const skew = (2 * Math.random() - 1) * CLOCK_SKEW_MS;
  while (!game.over) {
    const began = Date.now();
    const answer = await request('GET', clock.indexPath(game.id, began + skew));
    clock.learn(answer.headers.date, began + skew, Date.now() + skew);
    ++watcherRequests;
    statuses[answer.status] = (statuses[answer.status] || 0) + 1;
    if (answer.status === 200) {
      const index = JSON.parse(answer.body);
      while (next < index.segments) {
        const segment = await request('GET', `/api/live/${game.id}/segments/${next}`);
        ++watcherRequests;
        statuses[segment.status] = (statuses[segment.status] || 0) + 1;
        if (segment.status !== 200) break;
        const now = Date.now();
        for (const [frame] of JSON.parse(segment.body).events) {
          if (delays.length < 2e6) delays.push(now - (game.t0 + frame * FRAME_MS));
        }
        ++next;
      }
    }
    await sleep(Math.max(0, POLL_MS - (Date.now() - began)));
  }
}

const startedAt = Date.now();
await Promise.all(logs.map((file, i) => player(readFileSync(file, 'utf8'), i)));
stop = true;
const wallS = (Date.now() - startedAt) / 1000;
delays.sort((a, b) => a - b);
verdictMs.sort((a, b) => a - b);
const at = (list, q) => list.length ? list[Math.min(list.length - 1, Math.floor(q * list.length))] : null;
console.log('result: ' + JSON.stringify({
  games: logs.length, watchersPerGame: WATCHERS, batchMs: BATCH_MS, pollMs: POLL_MS,
  clockSkewMs: CLOCK_SKEW_MS, seconds: wallS,
  watcherRequests, watcherRequestsPerSecond: watcherRequests / wallS, statuses,
  delayMs: { p50: at(delays, 0.5), p95: at(delays, 0.95), max: delays[delays.length - 1] },
  verdictMs: { p50: at(verdictMs, 0.5), p95: at(verdictMs, 0.95), max: verdictMs[verdictMs.length - 1] },
}));
agent.destroy();
