// SPDX-License-Identifier: MIT
// What the browser build's tests share: the built site served under its
// Content-Security-Policy on a loopback port (site_server.mjs), chromium
// launched as every browser test launches it (tests/browser/launch.mjs), a
// page that collects every console error, script error, failed request and
// policy violation, and the native qbreplay the page's results are held
// against. Each test is one script run as
//   node tests/web/NAME.mjs SITE_DIR BUILD_DIR [SCREENSHOT.png]
// SITE_DIR is build-web/site, BUILD_DIR the native build (its qbreplay and
// game/data); it exits non-zero with FAIL lines when a check fails.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../browser/launch.mjs';
import { serveSite } from './site_server.mjs';

export const SOURCE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const REPLAYS = join(SOURCE_DIR, 'tests/tools/replay');

const [siteArg, buildArg, shotArg] = process.argv.slice(2);
export const SITE_DIR = siteArg ? resolve(siteArg) : '';
export const BUILD_DIR = buildArg ? resolve(buildArg) : '';
export const SCREENSHOT = shotArg ? resolve(shotArg) : '';
if (!SITE_DIR || !BUILD_DIR) {
  console.error('usage: node TEST.mjs SITE_DIR BUILD_DIR [SCREENSHOT.png]');
  process.exit(2);
}

let failures = 0;
export function check(ok, text) {
  if (ok) return true;
  failures += 1;
  console.error(`FAIL: ${text}`);
  return false;
}

export function note(text) {
  console.log(text);
}

const began = Date.now();
const waitingFor = new Set();

// One bounded wait of a test: says what it waits for as it begins (with the
// seconds since the start, so that a slow run's log shows where the time
// went), and fails with that sentence when body has not settled within ms.
// body gets ms, to give the waits it makes (puppeteer's) the same bound;
// with ms null the body bounds itself.
export async function step(what, ms, body) {
  note(`[${((Date.now() - began) / 1000).toFixed(1)} s] ${what}`);
  waitingFor.add(what);
  let timer;
  const late = new Promise((_, fail) => {
    if (ms !== null) timer = setTimeout(() => fail(new Error('no answer')), ms + 1000);
  });
  try {
    return await Promise.race([body(ms), late]);
  } catch (error) {
    throw new Error(`gave up on ${what}${ms === null ? '' : ` within ${ms / 1000} s`}: ${error.message}`);
  } finally {
    clearTimeout(timer);
    waitingFor.delete(what);
  }
}

// A scratch folder removed at the end of the run.
export const WORK = mkdtempSync(join(tmpdir(), 'qbweb-'));

// qbreplay of the native build; its standard output.
export function qbreplay(...args) {
  return execFileSync(join(BUILD_DIR, 'qbreplay'), args,
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 64 << 20, timeout: 300000 });
}

// What `qbreplay --verify` says of a log's text ("verified score=..." or
// why not).
export function verifyLog(log) {
  const path = join(WORK, 'verified.log');
  writeFileSync(path, log || '');
  try {
    return qbreplay('--verify', path).trim();
  } catch (error) {
    return String(error.stdout || error.message).trim();
  }
}

// Opens url and keeps what went wrong on the page in page.problems.
export async function openPage(browser, url, { viewport, before } = {}) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('console', (entry) => {
    if (entry.type() === 'error') page.problems.push(`console: ${entry.text()}`);
  });
  page.on('pageerror', (error) => page.problems.push(`script: ${error.message}`));
  page.on('requestfailed', (request) => page.problems.push(`request: ${request.url()}`));
  await page.setViewport(viewport || { width: 1000, height: 800, deviceScaleFactor: 1 });
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// Waits until the page's quillowbrant.state() is one of states.
export async function waitState(page, states, timeout = 60000) {
  const wanted = [].concat(states);
  await page.waitForFunction((list) => window.quillowbrant &&
    list.includes(window.quillowbrant.state()), { timeout, polling: 50 }, wanted);
}

// A key pressed for 50 ms: the game looks at its keys once a frame, and a
// press and release between two looks is never seen, as natively.
export async function tap(page, code) {
  await page.keyboard.down(code);
  await new Promise((done) => setTimeout(done, 50));
  await page.keyboard.up(code);
}

// Holds Z for about n frames of the game (16 ms each), then lets it go.
export async function holdZ(page, n) {
  await page.keyboard.down('KeyZ');
  await new Promise((done) => setTimeout(done, 16 * n));
  await page.keyboard.up('KeyZ');
}

// From the title, a live game by key presses: Z starts it, a few arrows are
// fired in different directions while the enemies come, and the player is
// left to them until the result screen (startAndFire does all but the wait
// for the result).
export async function startAndFire(page) {
  await tap(page, 'KeyZ');
  await waitState(page, 'play', 10000);
  for (const arrow of ['ArrowLeft', 'ArrowRight', 'ArrowUp']) {
    await page.keyboard.down(arrow);
    await holdZ(page, 14);
    await page.keyboard.up(arrow);
  }
}

export async function playToResult(page) {
  await startAndFire(page);
  await waitState(page, 'result', 120000);
}

// Frames of play run in each of the next n animation frames.
export function framesPerDisplayFrame(page, n) {
  return page.evaluate((count) => new Promise((done) => {
    const steps = [];
    let last = window.quillowbrant.frames();
    const step = () => {
      const now = window.quillowbrant.frames();
      steps.push(now - last);
      last = now;
      if (steps.length < count) requestAnimationFrame(step);
      else done(steps);
    };
    requestAnimationFrame(step);
  }), n);
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

export async function waitFrames(page, frames, timeout = 120000) {
  await page.waitForFunction((n) => window.quillowbrant.frames() >= n,
    { timeout, polling: 50 }, frames);
}

// Runs the test body with the site served (logs under /logs/ from
// logDir, when given) and chromium started (chromiumOptions: puppeteer's
// launch options); cleans up and sets the exit status. Past limitMs the
// test fails at once, saying what it was waiting for (ctest's own timeout
// would kill it without a word).
export async function run(body, { logDir, chromiumArgs, chromiumOptions, limitMs } = {}) {
  const mounts = { '/': SITE_DIR };
  if (logDir) mounts['/logs/'] = logDir;
  const server = await serveSite(mounts);
  const browser = await launchChromium(chromiumArgs, chromiumOptions);
  const watchdog = limitMs && setTimeout(() => {
    console.error(`FAIL: the test ran past ${limitMs / 1000} s, waiting for: ` +
      `${[...waitingFor].join('; ') || 'nothing it had said'}`);
    rmSync(WORK, { recursive: true, force: true });
    process.exit(1);
  }, limitMs);
  try {
    await body({ server, browser });
  } catch (error) {
    check(false, error.stack || String(error));
  } finally {
    clearTimeout(watchdog);
    await browser.close();
    await server.close();
    rmSync(WORK, { recursive: true, force: true });
  }
  if (failures === 0) console.log('PASS');
  process.exitCode = failures ? 1 : 0;
}
