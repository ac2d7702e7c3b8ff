// SPDX-License-Identifier: MIT
// The page plays a replay exactly as the native game does: its checksum
// trail equals `qbreplay --checksums` line for line, and the picture it
// presented after frame N (pause_at=N, reached fast-forwarded with F held)
// equals `qbreplay --image N` byte for byte. QB_EXACT picks the game:
//   seed42  tests/tools/replay/seed42.log, with pictures of the first frame
//           of play, one in play with the glow's trails and the last one
//           before the result screen; the screenshot, when asked for, is
//           taken in play
//   climb   tests/tools/replay/climb.log, the trail
//   pilot   a pilot game of about 20,000 frames recorded by qbreplay, the
//           trail
import { copyFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { readPng } from './png.mjs';
import {
  REPLAYS, SCREENSHOT, WORK, check, note, openPage, qbreplay, run, waitState,
} from './lib.mjs';

const which = process.env.QB_EXACT || 'seed42';

function nativeGame(log) {
  const checksums = join(WORK, `${which}.checksums`);
  const result = qbreplay('--checksums', checksums, log);
  const frames = Number(/frames=(\d+)/.exec(result)[1]);
  const trail = readFileSync(checksums, 'utf8').trimEnd().split('\n');
  return { frames, trail };
}

// Plays the log in a fresh page, fast-forwarded, up to its pause at frame n.
// F is let go 60 frames before n: a fast-forwarded frame's caption says so
// (REPLAY >>), which qbreplay's pictures never show. The screenshot, when
// asked for, is taken on the way, 100 frames before n.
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
    await until(n - 100);
    if (shot) {
      // The page from its top to the end of its help line.
      const bottom = await page.$eval('.help', (help) => help.getBoundingClientRect().bottom);
      await page.screenshot({ path: shot, clip: { x: 0, y: 0, width: 680, height: bottom + 8 } });
    }
    await until(n - 60);
    await page.keyboard.up('KeyF');
  }
  await page.waitForFunction((last) => window.quillowbrant.state() === 'paused' &&
    window.quillowbrant.frames() === last, { timeout: 300000, polling: 100 }, n);
  return page;
}

async function compareImage(page, log, n) {
  const png = join(WORK, `frame${n}.png`);
  qbreplay('--image', String(n), png, log);
  const native = readPng(png);
  check(!native.chunks.some((type) => ['gAMA', 'cHRM', 'iCCP', 'sRGB'].includes(type)),
    `qbreplay --image wrote colour-space chunks: ${native.chunks}`);
  const shown = Buffer.from(await page.evaluate(() => Array.from(window.quillowbrant.image())));
  check(native.width === 320 && native.height === 240, `the PNG is ${native.width}x${native.height}`);
  let differ = 0;
  const where = [];
  for (let i = 0; i < shown.length; i++) {
    if (shown[i] === native.rgba[i]) continue;
    differ += 1;
    if (where.length < 5) where.push(`(${(i >> 2) % 320}, ${Math.floor((i >> 2) / 320)})`);
  }
  if (differ) note(`frame ${n}: first differences at ${where.join(' ')}`);
  if (check(shown.length === native.rgba.length && differ === 0,
    `frame ${n}: ${differ} of ${shown.length} bytes differ from qbreplay --image`)) {
    note(`frame ${n}: image equal to qbreplay --image (${shown.length} bytes)`);
  }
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
    await compareImage(last, log, native.frames);
    for (const n of [1, 700]) {
      const page = await playTo(browser, server, n, { shot: n === 700 ? SCREENSHOT : '' });
      await compareImage(page, log, n);
      check(page.problems.length === 0, `the page reported: ${page.problems.join(' | ')}`);
    }
  }
  check(last.problems.length === 0, `the page reported: ${last.problems.join(' | ')}`);
}, { logDir: WORK });
