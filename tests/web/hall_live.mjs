// SPDX-License-Identifier: MIT
// Live games in chromium against a running qbhall (tests/browser/hall_live.sh;
// HALL_URLS: one hall, or two HTTP processes on one PostgreSQL database, which
// this script puts behind one loopback address with a round-robin proxy):
//  - a game played by keys in /play/?live=NAME streams as it is played;
//    one watcher opens /live/ID at its start, another joins halfway; "Live
//    now" on the ranking lists it while it runs; both watchers' checksum
//    trails equal `qbreplay --checksums` of the player's LASTPLAY.log; the
//    verdict and the rank are in the ranking within 2 s of the player's game
//    over; "Live now" no longer lists it; the watchers' pages become
//    /watch/ID; no page holds the write token (hall_live.sh looks for it in
//    the hall's output too);
//  - a stream cut halfway (the player's page offline) ends abandoned after
//    its minute of silence, and the page's log is then uploaded as usual.
// Every wait is bounded and says what it waits for as it begins (step in
// lib.mjs): a page whose frames stand still for STALL_MS, a request
// unanswered for REQUEST_MS or a call into chromium for CALL_MS fails the
// test with that sentence, and past LIMIT_MS (under ctest's 900 s) it stops.
//   node tests/web/hall_live.mjs SITE_DIR BUILD_DIR
import { readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';

import { launchChromium } from '../browser/launch.mjs';
import { check, note, openPage, qbreplay, run, startAndFire, step, tap, waitFrames, waitState } from './lib.mjs';

const URLS = (process.env.HALL_URLS || '').split(' ').filter(Boolean);
const LOGS = process.env.HALL_LOGS;
const REQUEST_MS = 10000;
const CALL_MS = 60000;
const STALL_MS = 45000;
const LIMIT_MS = 840000;
const CHROMIUM = { protocolTimeout: CALL_MS };

// One address for every hall process: each request goes to the next one.
function roundRobin(targets) {
  let next = 0;
  const server = http.createServer((request, response) => {
    const target = new URL(targets[next++ % targets.length]);
    const forward = http.request({ host: target.hostname, port: target.port, method: request.method,
      path: request.url, headers: request.headers }, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    forward.on('error', () => { response.writeHead(502); response.end(); });
    request.pipe(forward);
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

let HALL = URLS[0];
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// GET path from the hall, its body read by how; a request unanswered (or a
// body unread) within REQUEST_MS fails, naming the path.
async function hallGet(path, how) {
  try {
    return await how(await fetch(HALL + path, { signal: AbortSignal.timeout(REQUEST_MS) }));
  } catch (error) {
    throw new Error(`GET ${path}: ${error.message}`);
  }
}
const api = (path) => hallGet(path, (answer) => answer.json());

async function liveNowIds() {
  const html = await hallGet('/', (answer) => answer.text());
  return [...html.matchAll(/data-live="(\d+)"/g)].map((m) => Number(m[1]));
}

// Waits for the page's game (or replay) to reach the result screen for as
// long as its frames move: it fails once they stand still for STALL_MS.
function untilResult(page, who) {
  return step(`${who}: the result screen`, null, async () => {
    let frames = -1;
    for (;;) {
      try {
        await page.waitForFunction((last) => window.quillowbrant.state() === 'result' ||
          window.quillowbrant.frames() >= last + 600, { timeout: STALL_MS, polling: 20 }, frames);
      } catch (error) {
        if (error.name !== 'TimeoutError') throw error;
      }
      const now = await page.evaluate(() => ({ state: window.quillowbrant.state(),
        frames: window.quillowbrant.frames(),
        buffer: (document.getElementById('live-buffer') || {}).textContent }));
      if (now.state === 'result') return;
      if (now.frames <= frames) {
        throw new Error(`its frames stood still for ${STALL_MS / 1000} s at ${now.frames} ` +
          `(state ${now.state}${now.buffer === undefined ? '' : `, "${now.buffer}"`})`);
      }
      frames = now.frames;
    }
  });
}

// The watcher's trail when its replay reaches the result.
async function trailAtResult(page, who) {
  await untilResult(page, who);
  return page.evaluate(() => window.quillowbrant.trail());
}

// Each page in a chromium of its own: a page behind another tab is hidden,
// and a hidden page's game stands still.
async function ownBrowser(url, who) {
  return step(`${who}: chromium and ${url}`, 90000, async () => {
    const browser = await launchChromium([], CHROMIUM);
    const page = await openPage(browser, url);
    page.ownBrowser = browser;
    return page;
  });
}

// Resolves never, and rejects as p does: in a race, the first failure
// among the waits running together ends them all.
const failureOf = (p) => p.then(() => new Promise(() => {}));

const openPlayer = (browser, url) => step(`the player's page ${url}`, 90000, () => openPage(browser, url));

async function goLive(player, who) {
  await step(`${who}: the title screen`, 60000, (ms) => waitState(player, 'title', ms));
  await tap(player, 'KeyZ');
  await step(`${who}: the live game's id from the hall`, 30000, (ms) =>
    player.waitForFunction(() => window.quillowbrant.liveId() !== null, { timeout: ms, polling: 50 }));
  return player.evaluate(() => window.quillowbrant.liveId());
}

async function playedLive(browser) {
  const player = await openPlayer(browser, `${HALL}/play/?live=Live%20Player`);
  const tokens = new Set();
  player.on('request', (request) => {
    const token = request.headers()['x-live-token'];
    if (token) tokens.add(token);
  });
  const id = await goLive(player, 'the player');
  note(`live game ${id}`);
  const early = await ownBrowser(`${HALL}/live/${id}`, 'the watcher from the start');
  const earlyTrail = trailAtResult(early, 'the watcher from the start');
  let late = null;
  let listedWhileLive = false;
  // The late watcher's trail, once it has joined and reached the result.
  const lateTrail = (async () => {
    await step('the player at frame 900', 60000, (ms) => waitFrames(player, 900, ms));
    listedWhileLive = (await liveNowIds()).includes(id);
    late = await ownBrowser(`${HALL}/live/${id}`, 'the late watcher');
    const joined = Date.now();
    await step('the late watcher catching up', 60000, (ms) => late.waitForFunction(() =>
      /catching up/.test(document.getElementById('live-buffer').textContent) ||
      Number(document.getElementById('live-facts').dataset.behindMs) < 4000, { timeout: ms, polling: 50 }));
    await step('the late watcher at the live edge', 90000, (ms) => late.waitForFunction(() =>
      Number(document.getElementById('live-facts').dataset.behindMs) < 4000 &&
      !/catching/.test(document.getElementById('live-buffer').textContent), { timeout: ms, polling: 50 }));
    note(`the late watcher reached the live edge in ${((Date.now() - joined) / 1000).toFixed(1)} s`);
    return trailAtResult(late, 'the late watcher');
  })();
  // The player keeps the game going a while: presses now and then.
  const playing = (async () => {
    await step('the player: its game started and arrows fired', 60000, () => startAndFire(player));
    await untilResult(player, 'the player');
  })();
  await Promise.race([playing, failureOf(earlyTrail), failureOf(lateTrail)]);
  const overAt = Date.now();
  const log = await player.evaluate(() => window.quillowbrant.lastLog());
  const score = await player.evaluate(() => window.quillowbrant.gameOverScore());
  // The verdict and the rank in the ranking.
  let ranked = null;
  while (Date.now() - overAt < 10000 && !ranked) {
    const index = await api(`/api/live/${id}`);
    if (index.replay !== null) {
      const page = await api('/api/scores?limit=100');
      ranked = page.scores.find((s) => s.id === index.replay) || null;
    }
    if (!ranked) await sleep(50);
  }
  const verdictMs = Date.now() - overAt;
  check(ranked !== null, 'the live game never reached the ranking');
  note(`the verdict and rank ${ranked.rank} were in the ranking ${verdictMs} ms after game over`);
  check(verdictMs <= 2000, `the verdict took ${verdictMs} ms after game over`);
  check(ranked.score === score && ranked.live === true, `the ranking holds ${JSON.stringify(ranked)}, the game ended with ${score}`);
  check(listedWhileLive, 'Live now did not list the game while it ran');
  check(!(await liveNowIds()).includes(id), 'Live now still lists the game after it ended');

  writeFileSync(join(LOGS, 'live.log'), log);
  qbreplay('--checksums', join(LOGS, 'live.checksums'), join(LOGS, 'live.log'));
  const native = readFileSync(join(LOGS, 'live.checksums'), 'utf8').trimEnd().split('\n');
  for (const [who, trail] of [['the watcher from the start', await earlyTrail], ['the late watcher', await lateTrail]]) {
    check(trail.length === native.length && trail.every((line, i) => line === native[i]),
      `${who}: the trail (${trail.length} lines) is not qbreplay --checksums (${native.length})`);
  }
  for (const [who, page] of [['early', early], ['late', late]]) {
    await step(`the ${who} watcher's page at /watch/${ranked.id}`, 10000, (ms) =>
      page.waitForFunction((replay) => location.pathname === `/watch/${replay}`,
        { timeout: ms, polling: 100 }, ranked.id));
    const html = await page.content();
    check(!/[0-9a-f]{64}/.test(html), `the ${who} watcher's page holds something like a token`);
    check(page.problems.length === 0, `the ${who} watcher reported: ${page.problems.join(' | ')}`);
  }
  check(!/[0-9a-f]{64}/.test(await player.content()), 'the player\'s page shows a token');
  check(tokens.size === 1, `the player's page sent ${tokens.size} tokens`);
  // hall_live.sh looks for them in the hall's output.
  writeFileSync(join(LOGS, 'tokens.txt'), [...tokens].join('\n') + '\n');
  check(player.problems.length === 0, `the player's page reported: ${player.problems.join(' | ')}`);
  note(`live game ${id}: both watchers' trails equal qbreplay --checksums (${native.length} frames)`);
  await Promise.all([player.close(), early.ownBrowser.close(), late.ownBrowser.close()]);
}

async function cutHalfway(browser) {
  const player = await openPlayer(browser, `${HALL}/play/?live=Cut%20Off`);
  const id = await goLive(player, 'the player to be cut off');
  await step('the player to be cut off at frame 300', 60000, (ms) => waitFrames(player, 300, ms));
  await player.setOfflineMode(true);
  const cutAt = Date.now();
  await untilResult(player, 'the cut-off player');
  await step(`live game ${id} abandoned after its minute of silence`, 90000, async () => {
    while ((await api(`/api/live/${id}`)).state === 'live' && Date.now() - cutAt < 80000) await sleep(1000);
  });
  const index = await api(`/api/live/${id}`);
  check(index.state === 'abandoned', `the cut stream is ${index.state} after ${Date.now() - cutAt} ms`);
  note(`the cut stream ended ${index.state} after ${((Date.now() - cutAt) / 1000).toFixed(0)} s: ${index.reason}`);
  await player.setOfflineMode(false);
  await step('the cut-off player\'s page to say the live game ended', 30000, (ms) =>
    player.waitForFunction(() => /ended this live game|lost/.test(document.getElementById('qb-live-status').textContent),
      { timeout: ms, polling: 100 }));
  await player.click('#qb-hall-send');
  await step('the verdict on the cut-off game\'s upload', 60000, (ms) =>
    player.waitForFunction(() => /Verified|Rejected/.test(document.getElementById('qb-hall-status').textContent),
      { timeout: ms, polling: 100 }));
  const said = await player.$eval('#qb-hall-status', (e) => e.textContent);
  check(said.includes('Verified'), `the cut game's upload: ${said}`);
  await player.close();
}

run(async ({ browser }) => {
  let proxy = null;
  if (URLS.length > 1) {
    proxy = await roundRobin(URLS);
    HALL = `http://127.0.0.1:${proxy.address().port}`;
    note(`two halls behind ${HALL}`);
  }
  try {
    await playedLive(browser);
    await cutHalfway(browser);
  } finally {
    if (proxy) proxy.close();
  }
}, { chromiumOptions: CHROMIUM, limitMs: LIMIT_MS });
