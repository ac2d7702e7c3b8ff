// SPDX-License-Identifier: MIT
// The hall's games in its own page, against a running qbhall whose games
// tests/browser/hall_watch.sh uploaded (HALL_URL, HALL_IDS: their ids by
// kind, HALL_LOGS: the folder of their logs; HALL_SHORT=1: one watched game
// only, as on PostgreSQL):
//  - the headers: the wasm as application/wasm, gzip once, an ETag and 304,
//    no no-store; the CSP of the ranking, the play page and a watch page;
//    web/site's verdict.js served under /hall/ and /play/; hall.json's log
//    limit;
//  - play time in the page's script against tests/hall/play_times.json;
//  - the ranking's Watch link followed to a watch page, run to its result
//    with the pause and fast-forward buttons: the score at game over equals the hall's,
//    and the page's checksum trail equals `qbreplay --checksums`;
//  - Start again; pause_at on a watch page (and there the picture for the README);
//  - the 404 page for a rejected and an unknown game;
//  - a live game played in /play/ by key presses, sent with a name, seen
//    verified and ranked, and watched from its link;
//  - the site outside a hall (the tests' static server) offers no upload.
//   node tests/web/hall.mjs SITE_DIR BUILD_DIR [SCREENSHOT.png]
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';

import { SCREENSHOT, SOURCE_DIR, check, note, openPage, playToResult, qbreplay, run, waitState } from './lib.mjs';

const HALL = process.env.HALL_URL;
const IDS = JSON.parse(process.env.HALL_IDS || '{}');
const LOGS = process.env.HALL_LOGS;
const SHORT = process.env.HALL_SHORT === '1';

// The answer's status, headers and raw (still encoded) body size.
function head(path, headers = {}) {
  return new Promise((done, failed) => {
    http.get(HALL + path, { headers }, (response) => {
      let size = 0;
      response.on('data', (chunk) => { size += chunk.length; });
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, size }));
    }).on('error', failed);
  });
}

async function api(path) {
  return (await fetch(HALL + path)).json();
}

function strictPolicy(policy, where) {
  check(policy && /default-src 'self'/.test(policy) && /script-src 'self' 'wasm-unsafe-eval'/.test(policy) &&
    !/unsafe-inline|https?:|\*/.test(policy), `${where}: Content-Security-Policy ${policy}`);
}

async function headers() {
  const wasm = await head('/play/quillowbrant.wasm', { 'Accept-Encoding': 'gzip, deflate, br' });
  check(wasm.status === 200 && wasm.headers['content-type'] === 'application/wasm',
    `the wasm: ${wasm.status} ${wasm.headers['content-type']}`);
  check(wasm.headers['content-encoding'] === 'gzip', `the wasm is sent as ${wasm.headers['content-encoding']}`);
  check(!/no-store/.test(wasm.headers['cache-control']), `the wasm: Cache-Control ${wasm.headers['cache-control']}`);
  const again = await head('/play/quillowbrant.wasm',
    { 'Accept-Encoding': 'gzip', 'If-None-Match': wasm.headers.etag });
  check(again.status === 304 && again.size === 0, `If-None-Match of the wasm: ${again.status}`);
  const plain = await head('/play/quillowbrant.wasm');
  check(!plain.headers['content-encoding'], 'the wasm is compressed for a client that takes none');
  const index = await head('/play/', { 'Accept-Encoding': 'gzip' });
  note(`sent: the wasm ${wasm.size} bytes gzipped (${plain.size} plain), the play page ${index.size}`);
  strictPolicy(index.headers['content-security-policy'], 'the play page');
  const ranking = await head('/', { 'Accept-Encoding': 'gzip' });
  strictPolicy(ranking.headers['content-security-policy'], 'the ranking');
  const watch = await head(`/watch/${IDS.seed42}`, { 'Accept-Encoding': 'gzip' });
  strictPolicy(watch.headers['content-security-policy'], 'the watch page');
  note(`sent: the ranking ${ranking.size} bytes, a watch page ${watch.size}`);
  // Both upload forms follow verdicts with the one verdict.js, and the play
  // page learns the hall's log limit.
  const shared = readFileSync(join(SOURCE_DIR, 'web/site/verdict.js'), 'utf8');
  const served = await Promise.all(['/hall/verdict.js', '/play/verdict.js'].map(async (path) => (await fetch(HALL + path)).text()));
  check(served.every((text) => text === shared), 'the hall\'s and the play page\'s verdict.js differ from web/site\'s');
  const info = await api('/play/hall.json');
  check(info.maxLogBytes === 2 << 20, `hall.json: ${JSON.stringify(info)}`);
}

// Follows the Watch link of game id on the ranking, runs it to its result
// with the fast-forward button; the page (left open) for more checks.
async function watchFromRanking(browser, id) {
  const page = await openPage(browser, `${HALL}/`);
  const hallGame = await api(`/api/replays/${id}`);
  const link = `a[href="/watch/${id}"]`;
  check(await page.$(link) !== null, `no Watch link to game ${id} on the ranking`);
  const opened = Date.now();
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click(link)]);
  await page.waitForFunction(() => window.quillowbrant && window.quillowbrant.timings().firstFrameMs !== null,
    { timeout: 60000, polling: 50 });
  note(`game ${id}: first frame ${Date.now() - opened} ms after the click`);
  check(await page.$eval('#watch-rank', (e) => e.textContent) === String(hallGame.rank),
    `game ${id}: the rank beside it is not ${hallGame.rank}`);
  await waitState(page, 'play', 30000);
  await page.click('#watch-pause');
  await waitState(page, 'paused', 5000);
  await page.click('#watch-pause');
  await waitState(page, 'play', 5000);
  await page.click('#watch-fast');
  await waitState(page, 'result', 240000);
  await page.waitForSelector('#watch-result:not([hidden])', { timeout: 5000 });
  const shown = await page.evaluate(() => window.quillowbrant.gameOverScore());
  check(shown === hallGame.score, `game ${id}: the page's score at game over ${shown}, the hall's ${hallGame.score}`);
  check(await page.$eval('#watch-result', (e) => e.dataset.match) === 'yes', `game ${id}: the page says the scores differ`);
  note(`game ${id}: ${shown} at game over, as verified`);
  return page;
}

async function checksumTrail(page, logName) {
  const trail = await page.evaluate(() => window.quillowbrant.trail());
  const out = join(LOGS, `${logName}.checksums`);
  qbreplay('--checksums', out, join(LOGS, logName));
  const native = readFileSync(out, 'utf8').trimEnd().split('\n');
  check(trail.length === native.length && trail.every((line, i) => line === native[i]),
    `${logName}: the page's trail (${trail.length} lines) is not qbreplay --checksums (${native.length})`);
}

async function notFound(browser, id, why) {
  const page = await openPage(browser, `${HALL}/watch/${id}`);
  const status = await page.evaluate(() => document.title);
  const back = await page.$('a[href="/"]');
  const canvas = await page.$('#qb-canvas');
  const code = (await head(`/watch/${id}`)).status;
  check(code === 404 && back !== null && canvas === null, `${why} (/watch/${id}): ${code} ${status}`);
  await page.close();
}

async function playAndSend(browser) {
  const page = await openPage(browser, `${HALL}/`);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#play-link')]);
  await waitState(page, 'title');
  await playToResult(page);
  await page.waitForFunction(() => window.quillowbrant.gameOverScore() !== null, { timeout: 10000 });
  const score = await page.evaluate(() => window.quillowbrant.gameOverScore());
  await page.waitForSelector('#qb-hall:not([hidden])', { timeout: 5000 });
  await page.click('#qb-hall-name', { clickCount: 3 });
  await page.type('#qb-hall-name', 'Browser Player');
  await page.click('#qb-hall-send');
  await page.waitForFunction(() => /Verified|Rejected|refused|busy/.test(
    document.getElementById('qb-hall-status').textContent), { timeout: 180000, polling: 200 });
  const said = await page.$eval('#qb-hall-status', (e) => e.textContent);
  check(said.includes(`Verified: ${score.toLocaleString('en-US')} points, rank `), `the live game's verdict: ${said}`);
  note(`the live game: ${said}`);
  check(await page.evaluate(() => localStorage.getItem('quillowbrant.hall.name')) === 'Browser Player',
    'the name is not remembered');
  const watchHref = await page.$eval('#qb-hall-status a', (a) => a.href);
  const watch = await openPage(browser, watchHref);
  await waitState(watch, ['play', 'result'], 60000);
  check(await watch.$eval('#watch-name', (e) => e.textContent) === 'Browser Player', 'the watch page of the live game');
  check(page.problems.length === 0 && watch.problems.length === 0,
    `the pages reported: ${page.problems.concat(watch.problems).join(' | ')}`);
  await watch.close();
  await page.close();
}

async function playTimes(browser) {
  const cases = JSON.parse(readFileSync(join(SOURCE_DIR, 'tests/hall/play_times.json'), 'utf8'));
  const page = await openPage(browser, `${HALL}/`);
  const got = await page.evaluate((list) => list.map(([frames]) => window.quillowbrantPlayTime(frames)), cases);
  cases.forEach(([frames, text], i) => check(got[i] === text, `play time of ${frames} frames: ${got[i]}, not ${text}`));
  check(page.problems.length === 0, `the ranking reported: ${page.problems.join(' | ')}`);
  await page.close();
}

// The site alone: a game's end offers nothing to send; in a hall it does.
async function uploadOnlyInAHall(browser, server) {
  for (const [url, inHall] of [[`${server.url}/`, false], [`${HALL}/play/`, true]]) {
    const page = await openPage(browser, url);
    await waitState(page, 'title');
    await new Promise((done) => setTimeout(done, 300)); // the hall's header looked for
    await page.evaluate(() => document.getElementById('quillowbrant').dispatchEvent(
      new CustomEvent('quillowbrant:game', { detail: 'a log' })));
    const shown = !(await page.$eval('#qb-hall', (e) => e.hidden));
    check(shown === inHall, `${url}: the upload form is ${shown ? 'shown' : 'hidden'}`);
    const home = !(await page.$eval('#qb-hall-home', (e) => e.hidden));
    check(home === inHall, `${url}: the link to the hall is ${home ? 'shown' : 'hidden'}`);
    check(page.problems.length === 0, `${url} reported: ${page.problems.join(' | ')}`);
    await page.close();
  }
}

await run(async ({ browser, server }) => {
  if (!SHORT) await headers();
  const watched = await watchFromRanking(browser, IDS.seed42);
  if (!SHORT) await checksumTrail(watched, 'seed42.log');
  check(watched.problems.length === 0, `the watch page reported: ${watched.problems.join(' | ')}`);
  await watched.close();
  if (SHORT) return;
  // The browser build's address parameters work on a watch page too.
  const paused = await openPage(browser, `${HALL}/watch/${IDS.pilot}?pause_at=700`,
    { viewport: { width: 1180, height: 760, deviceScaleFactor: 1 } });
  await waitState(paused, 'paused', 120000);
  const frames = await paused.evaluate(() => window.quillowbrant.frames());
  check(frames === 700, `pause_at=700 paused the watched game at frame ${frames}`);
  if (SCREENSHOT) {
    await new Promise((done) => setTimeout(done, 300));
    await paused.screenshot({ path: SCREENSHOT });
  }
  await paused.close();
  await playTimes(browser);
  const again = await watchFromRanking(browser, IDS.recorded);
  await again.click('#watch-again');
  await again.waitForFunction(() => window.quillowbrant.state() === 'play' &&
    window.quillowbrant.frames() < 600, { timeout: 30000, polling: 50 });
  check(await again.$eval('#watch-result', (e) => e.hidden), 'the result stays after Start again');
  await again.close();
  await notFound(browser, IDS.rejected, 'a rejected game');
  await notFound(browser, 987654, 'an unknown game');
  await uploadOnlyInAHall(browser, server);
  await playAndSend(browser);
});
