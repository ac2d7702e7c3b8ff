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
//   node tests/web/hall_live.mjs SITE_DIR BUILD_DIR
import { readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';

import { launchChromium } from '../browser/launch.mjs';
import { check, note, openPage, playToResult, qbreplay, run, tap, waitFrames, waitState } from './lib.mjs';

const URLS = (process.env.HALL_URLS || '').split(' ').filter(Boolean);
const LOGS = process.env.HALL_LOGS;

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
const api = async (path) => (await fetch(HALL + path)).json();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function liveNowIds() {
  const html = await (await fetch(HALL + '/')).text();
  return [...html.matchAll(/data-live="(\d+)"/g)].map((m) => Number(m[1]));
}

// The watcher's trail when its replay reaches the result.
async function trailAtResult(page) {
  await page.waitForFunction(() => window.quillowbrant.state() === 'result',
    { timeout: 180000, polling: 20 });
  return page.evaluate(() => window.quillowbrant.trail());
}

// Each page in a chromium of its own: a page behind another tab is hidden,
// and a hidden page's game stands still.
async function ownBrowser(url) {
  const browser = await launchChromium();
  const page = await openPage(browser, url);
  page.ownBrowser = browser;
  return page;
}

async function playedLive(browser) {
  const player = await openPage(browser, `${HALL}/play/?live=Live%20Player`);
  const tokens = new Set();
  player.on('request', (request) => {
    const token = request.headers()['x-live-token'];
    if (token) tokens.add(token);
  });
  await waitState(player, 'title');
  await tap(player, 'KeyZ');
  await player.waitForFunction(() => window.quillowbrant.liveId() !== null, { timeout: 15000, polling: 50 });
  const id = await player.evaluate(() => window.quillowbrant.liveId());
  note(`live game ${id}`);
  const early = await ownBrowser(`${HALL}/live/${id}`);
  const earlyTrail = trailAtResult(early);
  let late = null;
  let lateTrail = null;
  let listedWhileLive = false;
  const joinHalfway = (async () => {
    await waitFrames(player, 900, 120000);
    listedWhileLive = (await liveNowIds()).includes(id);
    late = await ownBrowser(`${HALL}/live/${id}`);
    const joined = Date.now();
    await late.waitForFunction(() => /catching up/.test(document.getElementById('live-buffer').textContent) ||
      Number(document.getElementById('live-facts').dataset.behindMs) < 4000, { timeout: 60000, polling: 50 });
    await late.waitForFunction(() => Number(document.getElementById('live-facts').dataset.behindMs) < 4000 &&
      !/catching/.test(document.getElementById('live-buffer').textContent), { timeout: 120000, polling: 50 });
    note(`the late watcher reached the live edge in ${((Date.now() - joined) / 1000).toFixed(1)} s`);
    lateTrail = trailAtResult(late);
  })();
  // The player keeps the game going a while: presses now and then.
  const playing = (async () => {
    await playToResult(player);
  })();
  await playing;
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
  await joinHalfway;
  for (const [who, trail] of [['the watcher from the start', await earlyTrail], ['the late watcher', await lateTrail]]) {
    check(trail.length === native.length && trail.every((line, i) => line === native[i]),
      `${who}: the trail (${trail.length} lines) is not qbreplay --checksums (${native.length})`);
  }
  for (const [who, page] of [['early', early], ['late', late]]) {
    await page.waitForFunction((replay) => location.pathname === `/watch/${replay}`,
      { timeout: 10000, polling: 100 }, ranked.id);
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
  const player = await openPage(browser, `${HALL}/play/?live=Cut%20Off`);
  await waitState(player, 'title');
  await tap(player, 'KeyZ');
  await player.waitForFunction(() => window.quillowbrant.liveId() !== null, { timeout: 15000, polling: 50 });
  const id = await player.evaluate(() => window.quillowbrant.liveId());
  await waitFrames(player, 300);
  await player.setOfflineMode(true);
  const cutAt = Date.now();
  await waitState(player, 'result', 120000);
  while ((await api(`/api/live/${id}`)).state === 'live' && Date.now() - cutAt < 80000) await sleep(1000);
  const index = await api(`/api/live/${id}`);
  check(index.state === 'abandoned', `the cut stream is ${index.state} after ${Date.now() - cutAt} ms`);
  note(`the cut stream ended ${index.state} after ${((Date.now() - cutAt) / 1000).toFixed(0)} s: ${index.reason}`);
  await player.setOfflineMode(false);
  await player.waitForFunction(() => /ended this live game|lost/.test(document.getElementById('qb-live-status').textContent),
    { timeout: 30000, polling: 100 });
  await player.click('#qb-hall-send');
  await player.waitForFunction(() => /Verified|Rejected/.test(document.getElementById('qb-hall-status').textContent),
    { timeout: 60000, polling: 100 });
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
});
