// SPDX-License-Identifier: MIT
// A late watcher's catch-up, for bench/live_catchup.sh: a synthetic player
// streams LOG to the hall at URL as a live game, its first JOIN frames at
// once (batches of at most BURST events, cut between frames) and the rest
// as they would be played (the events of frame F due (F - JOIN) x 16 ms
// after the burst, a batch every 500 ms, as web/site/live.js sends them),
// so the game stays live; right after the burst a watcher opens /live/ID
// in chromium. From the moment the page is asked for, it takes:
//  - the live replay's first frame (the page and the game loaded, the first
//    segments in);
//  - the live edge: the page no longer catching up, as web.hall_live takes
//    it (under 4 s behind the newest complete segment, and its buffer line
//    no longer saying "catching up");
//  - every second, the frames played, the speed the page asks, the frames
//    the browser displayed, and the game's pass times (the page's own
//    PassTimer, as qbreplay --timedemo times).
// At the edge the watcher's checksum trail must equal the first lines of
// `qbreplay --checksums` of LOG (CHECKSUMS), line for line.
//
//   node bench/hall/live_catchup.mjs URL LOG JOIN CHECKSUMS
//
// URL must be a loopback address. Prints what it does as it goes and one
// JSON line at the end ("result: {...}"); gives up after LIMIT_S.
import { readFileSync } from 'node:fs';

import { launchChromium } from '../../tests/browser/launch.mjs';
import { eventsOf } from './live_log.mjs';

const [url, logPath, joinArg, checksumsPath] = process.argv.slice(2);
const JOIN = Number(joinArg);
const FRAME_MS = 16;
const BATCH_MS = 500;
const BURST = 4000;
const LIMIT_S = 300;
const REQUEST_MS = 10000;
const target = new URL(url);
if (!['127.0.0.1', 'localhost', '[::1]'].includes(target.hostname)) throw new Error('loopback only');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const began = Date.now();
const say = (text) => console.log(`[${((Date.now() - began) / 1000).toFixed(1)} s] ${text}`);

async function post(path, body, token) {
  const answer = await fetch(url + path, {
    method: 'POST', body: JSON.stringify(body), signal: AbortSignal.timeout(REQUEST_MS),
    headers: { 'Content-Type': 'application/json', ...(token ? { 'X-Live-Token': token } : {}) },
  });
  const json = await answer.json().catch(() => ({}));
  if (answer.status !== 200 && answer.status !== 201) {
    throw new Error(`POST ${path}: ${answer.status} ${JSON.stringify(json)}`);
  }
  return json;
}

const log = readFileSync(logPath, 'utf8');
const { header, events } = eventsOf(log);
const lastFrame = events[events.length - 1][0];
if (!(JOIN > 0 && JOIN < lastFrame)) throw new Error(`JOIN must lie inside the log's ${lastFrame} frames`);
const native = readFileSync(checksumsPath, 'utf8').trimEnd().split('\n');

const { id, token } = await post('/api/live', { name: 'catch-up bench', seed: header.seed,
  type: header.type, level: header.level, version: header.version });
// A batch is complete to the frame of the next one's first event, so one
// frame's events never straddle two batches.
const burst = events.findIndex(([frame]) => frame >= JOIN);
let sent = 0;
while (sent < burst) {
  let end = Math.min(sent + BURST, burst);
  while (end < burst && end > sent + 1 && events[end][0] === events[end - 1][0]) --end;
  const frames = end < burst ? events[end][0] : JOIN;
  await post(`/api/live/${id}/events`, { events: events.slice(sent, end), frames, score: 0 }, token);
  sent = end;
}
say(`live game ${id}: ${sent} events up to frame ${JOIN} sent at once (${(JOIN * FRAME_MS / 60000).toFixed(1)} min)`);

const joinedAt = Date.now();
let watching = true;
const streaming = (async () => {
  let frames = JOIN;
  while (watching && frames <= lastFrame) {
    await sleep(BATCH_MS);
    frames = Math.min(lastFrame + 1, JOIN + Math.floor((Date.now() - joinedAt) / FRAME_MS));
    const batch = [];
    while (sent < events.length && events[sent][0] < frames) batch.push(events[sent++]);
    await post(`/api/live/${id}/events`, { events: batch, frames, score: 0 }, token);
    if (frames > lastFrame) say('the log is all streamed: the game stands at its last frame');
  }
})();
streaming.catch(() => {}); // said at the end

const browser = await launchChromium([], { protocolTimeout: 60000 });
const result = { join: JOIN, joinMinutes: JOIN * FRAME_MS / 60000, samples: [] };
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
  // The browser's own frames, counted from the page's first script on.
  await page.evaluateOnNewDocument(() => {
    window.displayFrames = 0;
    const count = () => {
      window.displayFrames += 1;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const openedAt = Date.now();
  await page.goto(`${url}/live/${id}`, { waitUntil: 'load', timeout: 60000 });
  say(`/live/${id} loaded in ${Date.now() - openedAt} ms`);
  const look = () => page.evaluate(() => {
    const facts = document.getElementById('live-facts');
    const q = window.quillowbrant;
    return { frames: q ? q.frames() : 0, state: q ? q.state() : 'loading',
      // -1 until the page paces its replay (NaN would come back as null).
      behindMs: facts.dataset.behindMs === undefined ? -1 : Number(facts.dataset.behindMs),
      speed: facts.dataset.speed === undefined ? -1 : Number(facts.dataset.speed),
      buffer: document.getElementById('live-buffer').textContent, displayFrames: window.displayFrames };
  });
  let lastSample = 0;
  for (;;) {
    if (Date.now() - began > LIMIT_S * 1000) throw new Error(`no live edge within ${LIMIT_S} s`);
    const now = await look();
    const ms = Date.now() - openedAt;
    if (result.firstFrameMs === undefined && now.frames > 0) {
      result.firstFrameMs = ms;
      await page.evaluate(() => window.quillowbrant.timePasses(true));
      say(`the replay's first frame ${ms} ms after opening the page`);
    }
    if (ms - lastSample >= 1000) {
      lastSample = ms;
      result.samples.push({ ms, frames: now.frames, speed: now.speed, behindMs: now.behindMs,
        displayFrames: now.displayFrames });
      say(`frame ${now.frames}, speed ${now.speed.toFixed(2)}, ${now.buffer}, ` +
        `${now.displayFrames} display frames`);
    }
    if (result.firstFrameMs !== undefined && now.behindMs >= 0 && now.behindMs < 4000 &&
      !/catching/.test(now.buffer)) {
      result.edgeMs = ms;
      result.edgeFrame = now.frames;
      result.displayFrames = now.displayFrames;
      break;
    }
    await sleep(50);
  }
  say(`at the live edge ${result.edgeMs} ms after opening the page, at frame ${result.edgeFrame}`);
  const passes = await page.evaluate(() => window.quillowbrant.passTimes());
  result.passes = { count: passes.passes, meanUs: passes.meanUs,
    drawMeanUs: passes.phases.draw.meanUs, updateMeanUs: passes.phases.update.meanUs };
  const catchUpS = (result.edgeMs - result.firstFrameMs) / 1000;
  result.catchUpFramesPerSecond = result.edgeFrame / catchUpS;
  result.displayFramesPerSecond = result.displayFrames / (result.edgeMs / 1000);
  const trail = await page.evaluate(() => window.quillowbrant.trail());
  const agree = trail.length > 0 && trail.length <= native.length && trail.every((line, i) => line === native[i]);
  result.trailLines = trail.length;
  result.trailExact = agree;
  if (!agree) console.error(`FAIL: the watcher's trail (${trail.length} lines) is not qbreplay --checksums' first lines`);
  process.exitCode = agree ? 0 : 1;
} finally {
  watching = false;
  await streaming.catch((error) => console.error(`FAIL: the stream: ${error.message}`));
  await browser.close();
}
delete result.samples; // said above as they came
console.log('result: ' + JSON.stringify(result));
