// SPDX-License-Identifier: MIT
// The page plays a replay exactly as the native game does: its checksum
// trail equals `qbreplay --checksums` line for line, and the picture it
// presented after frame N (pause_at=N, reached with F held right up to N)
// equals `qbreplay --image N` byte for byte, as the native window's do
// (tests/blackbox/native_pictures.sh). What the canvas shows on the screen,
// one game pixel per device pixel, equals them too (outside the PAUSED
// band), and on the title it shows the sprite sheet's pictures in the
// sheet's own colours. QB_EXACT picks the game:
//   seed42  tests/tools/replay/seed42.log, with pictures of the first frame
//           of play, one in play with the glow's trails and the last one
//           before the result screen, and the title; the screenshot, when
//           asked for, is taken in play
//   climb   tests/tools/replay/climb.log, the trail
//   pilot   a pilot game of about 20,000 frames recorded by qbreplay, the
//           trail
import { execFileSync } from 'node:child_process';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { pngOf, readPng } from './png.mjs';
import {
  REPLAYS, SCREENSHOT, SITE_DIR, SOURCE_DIR, WORK, check, note, openPage, qbreplay, run, waitState,
} from './lib.mjs';

const which = process.env.QB_EXACT || 'seed42';

function nativeGame(log) {
  const checksums = join(WORK, `${which}.checksums`);
  const result = qbreplay('--checksums', checksums, log);
  const frames = Number(/frames=(\d+)/.exec(result)[1]);
  const trail = readFileSync(checksums, 'utf8').trimEnd().split('\n');
  return { frames, trail };
}

// Plays the log in a fresh page, fast-forwarded with F held up to its pause
// at frame n: how fast a replay is watched must not change its pictures.
// The screenshot, when asked for, is taken on the way at normal speed, 100
// frames before n, and F is held again from there.
async function playTo(browser, server, n, { shot } = {}) {
  // The screenshot's page is as wide as a 2x picture and its margins.
  const viewport = shot ? { width: 680, height: 660, deviceScaleFactor: 1 } : undefined;
  const page = await openPage(browser, `${server.url}/?log=logs/${which}.log&pause_at=${n}`,
    { viewport });
  await waitState(page, ['title', 'play', 'paused']);
  const until = (at) => page.waitForFunction((frame) => window.quillowbrant.frames() >= frame,
    { timeout: 300000, polling: 20 }, at);
  if (n > 200) {
    await page.keyboard.down('KeyF');
    if (shot) {
      await until(n - 160);
      await page.keyboard.up('KeyF');
      await until(n - 100);
      // The page from its top to the end of its help line.
      const bottom = await page.$eval('.help', (help) => help.getBoundingClientRect().bottom);
      await page.screenshot({ path: shot, clip: { x: 0, y: 0, width: 680, height: bottom + 8 } });
      await page.keyboard.down('KeyF');
    }
  }
  await page.waitForFunction((last) => window.quillowbrant.state() === 'paused' &&
    window.quillowbrant.frames() === last, { timeout: 300000, polling: 100 }, n);
  await page.keyboard.up('KeyF');
  return page;
}

// What the canvas shows, as a 320x240 RGBA picture: a screenshot of the
// element, each block of scale x scale device pixels taken back to the one
// game pixel it shows (every block must be of one colour).
async function canvasShown(page, name) {
  const path = join(WORK, `${name}.png`);
  await (await page.$('#qb-canvas')).screenshot({ path });
  const shot = readPng(path);
  const scale = shot.width / 320;
  check(Number.isInteger(scale) && shot.height === 240 * scale,
    `${name}: the canvas shows ${shot.width}x${shot.height}, no whole multiple of 320x240`);
  const rgba = Buffer.alloc(320 * 240 * 4);
  let mixed = 0;
  for (let y = 0; y < 240; y++) {
    for (let x = 0; x < 320; x++) {
      const at = (y * scale * shot.width + x * scale) * 4;
      shot.rgba.copy(rgba, (y * 320 + x) * 4, at, at + 4);
      const far = ((y * scale + scale - 1) * shot.width + x * scale + scale - 1) * 4;
      if (shot.rgba.readUInt32BE(at) !== shot.rgba.readUInt32BE(far)) mixed += 1;
    }
  }
  check(mixed === 0, `${name}: ${mixed} game pixels are not shown as blocks of one colour`);
  return { path, rgba, scale };
}

// The PAUSED band of the screen: cx - 40 to cx + 39, cy - 10 to cy + 9
// around (160, 80).
const inPausedBand = (x, y) => x >= 120 && x < 200 && y >= 70 && y < 90;

function compareRgba(name, shown, expected, skip = () => false) {
  let differ = 0;
  let compared = 0;
  const where = [];
  for (let i = 0; i < 320 * 240; i++) {
    const x = i % 320;
    const y = Math.floor(i / 320);
    if (skip(x, y)) continue;
    compared += 1;
    if (shown.readUInt32BE(i * 4) === expected.readUInt32BE(i * 4)) continue;
    differ += 1;
    if (where.length < 5) where.push(`(${x}, ${y})`);
  }
  if (differ) note(`${name}: first differences at ${where.join(' ')}`);
  if (check(differ === 0, `${name}: ${differ} of ${compared} pixels differ ` +
    `(${(100 * (compared - differ) / compared).toFixed(1)} % equal)`)) {
    note(`${name}: ${compared} pixels equal`);
  }
}

async function compareImage(page, log, n) {
  const png = join(WORK, `frame${n}.png`);
  qbreplay('--image', String(n), png, log);
  const native = readPng(png);
  check(!native.chunks.some((type) => ['gAMA', 'cHRM', 'iCCP', 'sRGB'].includes(type)),
    `qbreplay --image wrote colour-space chunks: ${native.chunks}`);
  const shown = Buffer.from(await page.evaluate(() => Array.from(window.quillowbrant.image())));
  check(native.width === 320 && native.height === 240, `the PNG is ${native.width}x${native.height}`);
  check(shown.length === native.rgba.length, `image() has ${shown.length} bytes`);
  compareRgba(`frame ${n}: image() against qbreplay --image`, shown, native.rgba);
  const canvas = await canvasShown(page, `canvas${n}`);
  compareRgba(`frame ${n}: the canvas (at ${canvas.scale}x) against qbreplay --image`,
    canvas.rgba, native.rgba, inPausedBand);
}

// The title as the canvas shows it: the sprite sheet's title picture and
// label in the sheet's own colours, as the native window shows them.
async function compareTitle(browser, server) {
  const page = await openPage(browser, `${server.url}/`);
  await waitState(page, 'title');
  await page.waitForFunction(() => window.quillowbrant.frames() === 0 &&
    document.getElementById('qb-canvas').width === 320, { timeout: 10000 });
  // A key that the title does not take lets the sound start, which hides
  // the gate's line over the canvas.
  await page.keyboard.press('ShiftLeft');
  await page.waitForFunction(() => document.getElementById('qb-sound-gate').hidden,
    { timeout: 10000 });
  const canvas = await canvasShown(page, 'title');
  const raw = join(WORK, 'title-game-pixels.png');
  writeFileSync(raw, pngOf(canvas.rgba));
  const said = execFileSync('python3', [join(SOURCE_DIR, 'tests/blackbox/lib/pictures.py'), 'title',
    raw, join(SITE_DIR, 'data/sprite.bmp')], { encoding: 'utf8' });
  note(`title: ${said.trim()}`);
  check(page.problems.length === 0, `the page reported: ${page.problems.join(' | ')}`);
  await page.close();
}

async function compareTrail(page, native) {
  const trail = await page.evaluate(() => window.quillowbrant.trail());
  const first = native.trail.findIndex((line, i) => trail[i] !== line);
  check(trail.length === native.trail.length && first < 0,
    `trail: ${trail.length} lines against ${native.trail.length}; first difference at line ` +
    `${first + 1}: page "${trail[first]}", qbreplay "${native.trail[first]}"`);
  note(`trail: ${trail.length} lines equal to qbreplay --checksums`);
}

await run(async ({ browser, server }) => {
  const log = join(WORK, `${which}.log`);
  if (which === 'pilot') {
    qbreplay('--record', '7', '--pilot', '--frames', '20000', log);
  } else {
    copyFileSync(join(REPLAYS, `${which}.log`), log);
  }
  const native = nativeGame(log);
  note(`${which}: ${native.frames} frames of play`);
  const last = await playTo(browser, server, native.frames);
  await compareTrail(last, native);
  const score = Number(/score=(\d+)/.exec(qbreplay(log))[1]);
  check(await last.evaluate(() => window.quillowbrant.gameOverScore()) === score,
    `gameOverScore() is not qbreplay's score=${score}`);
  if (which === 'seed42') {
    await compareTitle(browser, server);
    await compareImage(last, log, native.frames);
    for (const n of [1, 700]) {
      const page = await playTo(browser, server, n, { shot: n === 700 ? SCREENSHOT : '' });
      await compareImage(page, log, n);
      check(page.problems.length === 0, `the page reported: ${page.problems.join(' | ')}`);
    }
  }
  check(last.problems.length === 0, `the page reported: ${last.problems.join(' | ')}`);
}, { logDir: WORK });
