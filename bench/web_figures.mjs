// SPDX-License-Identifier: MIT
// The browser build's figures, measured in headless chromium on this
// machine, the native ones beside them in the same run:
//   download  everything the play page downloads, gzip-compressed as a web
//             server sends it, and the time from opening the page to its
//             first presented frame on loopback (RUNS pages, median); then
//             a first visit until its service worker holds the site
//   seed42    the mean pass of tests/tools/replay/seed42.log in the page
//             (every pass shown, as natively) and in `qbreplay --timedemo`
//   ceiling   the mean pass of a stretch of the pilot's game with the task
//             list at its 512 ceiling, frames FROM to FROM+STRETCH (page:
//             fast-forwarded up to FROM, then every pass shown), against
//             `qbreplay --timedemo --time-from FROM` on the same frames
//   sound     MINUTES of the pilot's game replayed with sound on, and the
//             audio feeder's underruns counted by the page
//   throttled a slow phone: chromium's CPU throttling at THROTTLE (10)
//             times, the whole of seed42.log and the pilot's stretch above
//             replayed, every pass shown: the frames shown a second (the
//             animation frames that presented a new picture), the frames
//             late (display frames missed: an interval between two
//             animation frames of n vsyncs is n - 1 late), and the game's
//             own pace (its frames run a second: 60 when it keeps up with a
//             60 Hz display)
// Which ones: the arguments (default all). Environment: SITE (another
// browser build's site folder than build-web/site), RUNS (5), FROM
// (100000), STRETCH (2000), MINUTES (10), THROTTLE (10), PILOT_LOG
// (default: recorded into build/web_figures/, which takes some minutes;
// bench/soak.sh's log serves as well).
//
//   node bench/web_figures.mjs [download] [seed42] [ceiling] [sound] [throttled]
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../tests/browser/launch.mjs';
import { serveSite } from '../tests/web/site_server.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const site = join(root, 'build-web/site');
const qbreplay = join(root, 'build/qbreplay');
const work = join(root, 'build/web_figures');
const runs = Number(process.env.RUNS || 5);
const from = Number(process.env.FROM || 100000);
const stretch = Number(process.env.STRETCH || 2000);
const minutes = Number(process.env.MINUTES || 10);
const throttle = Number(process.env.THROTTLE || 10);
const asked = process.argv.slice(2);
const wanted = (name) => asked.length === 0 || asked.includes(name);

mkdirSync(work, { recursive: true });
for (const needed of [site, qbreplay]) {
  if (!existsSync(needed)) throw new Error(`${needed} is missing: run scripts/web.sh`);
}

// The pilot's log in the work folder: PILOT_LOG copied, or recorded.
function pilotLog() {
  const log = join(work, 'pilot.log');
  if (process.env.PILOT_LOG) {
    copyFileSync(process.env.PILOT_LOG, log);
  } else if (!existsSync(log)) {
    console.log(`recording ${from + stretch} frames of the pilot's game into ${log}`);
    execFileSync(qbreplay, ['--record', '1', '--pilot', '--frames', String(from + stretch), log],
      { stdio: 'ignore' });
  }
  return log;
}

// qbreplay --timedemo's mean pass, and its phases' means.
function nativeMeanPass(args) {
  const out = execFileSync(qbreplay, ['--timedemo', ...args],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const mean = (phase) => Number(new RegExp(`phase=${phase} passes=\\d+ mean_us=([\\d.]+)`).exec(out)[1]);
  return {
    mean: mean('pass'),
    phases: ['update', 'draw', 'collide'].map((phase) => `${phase} ${mean(phase).toFixed(1)}`)
      .join(', '),
  };
}

function phases(inPage) {
  return ['update', 'draw', 'collide'].map((phase) =>
    `${phase} ${inPage.phases[phase].meanUs.toFixed(1)}`).join(', ');
}

// Waits, a look a second, until test(arg) holds in the page: one long
// waitForFunction would outlast the browser protocol's call timeout.
async function waitLong(page, test, arg) {
  for (;;) {
    if (await page.evaluate(test, arg)) return;
    await new Promise((done) => setTimeout(done, 1000));
  }
}

// Every animation frame's time stamp and the game's frame count there,
// until the game reaches frame `until` or its result screen. The page
// keeps them and is looked at once a second (see waitLong).
async function displayTrace(page, until) {
  await page.evaluate((end) => {
    const trace = { stamps: [], frames: [], done: false };
    window.displayTrace = trace;
    const step = (now) => {
      trace.stamps.push(now);
      trace.frames.push(window.quillowbrant.frames());
      if (trace.frames[trace.frames.length - 1] < end && window.quillowbrant.state() !== 'result') {
        requestAnimationFrame(step);
      } else {
        trace.done = true;
      }
    };
    requestAnimationFrame(step);
  }, until);
  await waitLong(page, () => window.displayTrace.done);
  return page.evaluate(() => window.displayTrace);
}

// Frames shown a second, frames late and the game's pace of a trace.
function displayFigures({ stamps, frames }) {
  const vsyncMs = 1000 / 60;
  const seconds = (stamps[stamps.length - 1] - stamps[0]) / 1000;
  let shown = 0;
  let late = 0;
  let worstMs = 0;
  for (let i = 1; i < stamps.length; i++) {
    if (frames[i] > frames[i - 1]) shown += 1;
    const interval = stamps[i] - stamps[i - 1];
    late += Math.max(0, Math.round(interval / vsyncMs) - 1);
    worstMs = Math.max(worstMs, interval);
  }
  const played = frames[frames.length - 1] - frames[0];
  return `${(shown / seconds).toFixed(1)} frames shown a second, ${late} frames late ` +
    `(of ${stamps.length - 1} display frames in ${seconds.toFixed(1)} s; longest interval ` +
    `${worstMs.toFixed(0)} ms); the game ran ${(played / seconds).toFixed(1)} frames a second`;
}

async function throttled(page) {
  const session = await page.createCDPSession();
  await session.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  return session;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

// The page fetches its logs from the work folder, served under /logs/;
// cross-origin isolated, its clock reads microseconds.
const server = await serveSite({ '/': site, '/logs/': work }, { isolated: true });
const browser = await launchChromium(['--autoplay-policy=no-user-gesture-required']);

// A page of the site, started. Unless offline is set, the page has no
// service worker (install.js finds none), so that every figure is that of
// a page fetched from the network, as before the offline copy: a worker
// would serve later pages from its cache, and its install's downloads
// would run beside the first page's passes.
async function open(query, { context = browser, offline = false } = {}) {
  const page = await context.newPage();
  if (!offline) {
    await page.evaluateOnNewDocument(() =>
      Object.defineProperty(navigator, 'serviceWorker', { value: undefined }));
  }
  await page.setViewport({ width: 1000, height: 800 });
  await page.goto(`${server.url}/${query}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.quillowbrant && window.quillowbrant.state() !== 'loading',
    { timeout: 60000, polling: 20 });
  return page;
}

try {
  if (wanted('download')) {
    const bytes = [];
    const firstFrame = [];
    for (let i = 0; i < runs; i++) {
      // A context of its own: nothing in the browser's cache from the last.
      const context = await browser.createBrowserContext();
      const before = server.bytesSent();
      const page = await open('', { context });
      const timings = await page.evaluate(() => window.quillowbrant.timings());
      firstFrame.push(timings.firstFrameMs);
      if (i === runs - 1) {
        console.log('download: the last page\'s stages (ms): ' + Object.entries(timings)
          .map(([stage, ms]) => `${stage.replace(/Ms$/, '')} ${ms.toFixed(0)}`).join(', '));
      }
      bytes.push(server.bytesSent() - before);
      await context.close();
    }
    console.log(`download: ${median(bytes)} bytes gzip-compressed; first frame after ` +
      `${median(firstFrame).toFixed(0)} ms (median of ${runs}: ${firstFrame.map((t) => t.toFixed(0)).join(', ')})`);
    // The first visit with the offline copy: until the worker holds the
    // site (this server sends no validators, so its install downloads every
    // file again; a server with ETags or Last-Modified answers 304s).
    const context = await browser.createBrowserContext();
    const before = server.bytesSent();
    const page = await open('', { context, offline: true });
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 60000 });
    console.log(`download: a first visit with the offline copy: ${server.bytesSent() - before} bytes`);
    await context.close();
  }

  if (wanted('seed42')) {
    const log = join(work, 'seed42.log');
    copyFileSync(join(root, 'tests/tools/replay/seed42.log'), log);
    const native = [];
    for (let i = 0; i < runs; i++) native.push(nativeMeanPass([log]));
    const page = await open('?log=/logs/seed42.log');
    await page.evaluate(() => window.quillowbrant.timePasses(true));
    await waitLong(page, () => window.quillowbrant.state() === 'result');
    const inPage = await page.evaluate(() => window.quillowbrant.passTimes());
    const middle = native.sort((a, b) => a.mean - b.mean)[native.length >> 1];
    console.log(`seed42: page mean pass ${inPage.meanUs.toFixed(1)} us over ${inPage.passes} ` +
      `passes (${phases(inPage)}); native ${middle.mean.toFixed(1)} us (${middle.phases}; ` +
      `median of ${runs} timedemos); ratio ${(inPage.meanUs / middle.mean).toFixed(2)}`);
    await page.close();
  }

  if (wanted('ceiling')) {
    const log = pilotLog();
    const native = nativeMeanPass(['--time-from', String(from), '--frames',
      String(from + stretch - 1), log]);
    const page = await open(`?log=/logs/${basename(log)}&pause_at=${from - 1}`);
    await page.keyboard.down('KeyF');
    await waitLong(page, () => window.quillowbrant.state() === 'paused');
    await page.keyboard.up('KeyF');
    await page.evaluate(() => window.quillowbrant.timePasses(true));
    await page.keyboard.down('KeyP');
    await new Promise((done) => setTimeout(done, 50));
    await page.keyboard.up('KeyP');
    await waitLong(page, (end) => window.quillowbrant.frames() >= end, from + stretch - 1);
    const inPage = await page.evaluate(() => window.quillowbrant.passTimes());
    console.log(`ceiling: frames ${from} to ${from + stretch - 1}: page mean pass ` +
      `${inPage.meanUs.toFixed(1)} us over ${inPage.passes} passes (${phases(inPage)}); native ` +
      `${native.mean.toFixed(1)} us (${native.phases}); ratio ${(inPage.meanUs / native.mean).toFixed(2)}`);
    await page.close();
  }

  if (wanted('throttled')) {
    const log = join(work, 'seed42.log');
    copyFileSync(join(root, 'tests/tools/replay/seed42.log'), log);
    let page = await open('?log=/logs/seed42.log&pause_at=1');
    await waitLong(page, () => window.quillowbrant.state() === 'paused');
    let session = await throttled(page);
    await page.evaluate(() => window.quillowbrant.togglePause());
    console.log(`throttled ${throttle}x: seed42.log: ${displayFigures(await displayTrace(page, 1e9))}`);
    await session.detach();
    await page.close();

    const pilot = pilotLog();
    page = await open(`?log=/logs/${basename(pilot)}&pause_at=${from - 1}`);
    await page.keyboard.down('KeyF');
    await waitLong(page, () => window.quillowbrant.state() === 'paused');
    await page.keyboard.up('KeyF');
    session = await throttled(page);
    await page.evaluate(() => window.quillowbrant.togglePause());
    console.log(`throttled ${throttle}x: the pilot's frames ${from} to ${from + stretch - 1}: ` +
      displayFigures(await displayTrace(page, from + stretch - 1)));
    await session.detach();
    await page.close();
  }

  if (wanted('sound')) {
    const log = pilotLog();
    const page = await open(`?log=/logs/${basename(log)}`);
    await page.mouse.click(5, 5);
    await page.waitForFunction(() => window.quillowbrant.audio().state === 'running',
      { timeout: 10000 });
    const start = await page.evaluate(() => window.quillowbrant.audio());
    await new Promise((done) => setTimeout(done, minutes * 60000));
    const end = await page.evaluate(() => window.quillowbrant.audio());
    const frames = await page.evaluate(() => window.quillowbrant.frames());
    console.log(`sound: ${minutes} min of play (${frames} frames, ${end.rate} Hz, ` +
      `${end.worklet ? 'audio worklet' : 'script processor'}): ${end.underruns - start.underruns} underruns`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
