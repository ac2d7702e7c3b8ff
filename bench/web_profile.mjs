// SPDX-License-Identifier: MIT
// Where the page's time goes: chromium's own sampling profiler (the
// DevTools protocol's Profiler domain) over a whole replay of a log in
// the page, every pass shown, then the functions by their own time, and
// by their time with what they call (the game's draw phase among them).
// The build must keep its function names: configure a separate browser
// build with -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs (names only; the
// code is the release build's), e.g. as docs/performance.md says.
//
//   node bench/web_profile.mjs SITE_DIR [LOG] [TOP]
// LOG defaults to tests/tools/replay/seed42.log, TOP (the rows shown) to 25.
// THROTTLE in the environment sets chromium's CPU throttling (default none);
// FOCUS names functions (separated by ';', default the game's pass and the
// background's draw) whose time is also shown split by what they call,
// in microseconds per pass of the game.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../tests/browser/launch.mjs';
import { serveSite } from '../tests/web/site_server.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const [siteArg, logArg, topArg] = process.argv.slice(2);
if (!siteArg) {
  console.error('usage: node bench/web_profile.mjs SITE_DIR [LOG] [TOP]');
  process.exit(2);
}
const top = Number(topArg || 25);
const focus = (process.env.FOCUS || 'GmMain::runPass(bool);TBackground::draw(BITMAP*, T2DCam*)').split(';');
const work = mkdtempSync(join(tmpdir(), 'qbprofile-'));
const log = join(work, basename(logArg || 'seed42.log'));
copyFileSync(logArg || join(root, 'tests/tools/replay/seed42.log'), log);

// Self and total microseconds of every function in a profile; a function
// called from itself counts its total once.
function tally(profile) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children || []) parent.set(child, node.id);
  const name = (node) => node.callFrame.functionName || `(anonymous ${node.callFrame.url.split('/').pop()})`;
  const self = new Map();
  const total = new Map();
  const below = new Map(); // focus -> (callee, or "(own)") -> us
  let all = 0;
  for (let i = 0; i < profile.samples.length; i++) {
    const us = profile.timeDeltas[i + 1] ?? 0;
    let node = byId.get(profile.samples[i]);
    all += us;
    self.set(name(node), (self.get(name(node)) || 0) + us);
    const seen = new Set();
    let callee = '(own)';
    while (node) {
      if (focus.includes(name(node))) {
        const split = below.get(name(node)) || new Map();
        split.set(callee, (split.get(callee) || 0) + us);
        below.set(name(node), split);
      }
      callee = name(node);
      if (!seen.has(name(node))) {
        seen.add(name(node));
        total.set(name(node), (total.get(name(node)) || 0) + us);
      }
      node = byId.get(parent.get(node.id));
    }
  }
  return { self, total, all, below };
}

function table(map, all, title) {
  console.log(title);
  for (const [fn, us] of [...map].sort((a, b) => b[1] - a[1]).slice(0, top)) {
    console.log(`  ${(100 * us / all).toFixed(1).padStart(5)} %  ${(us / 1000).toFixed(0).padStart(7)} ms  ${fn}`);
  }
}

const server = await serveSite({ '/': resolve(siteArg), '/logs/': work }, { isolated: true });
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 800 });
  await page.goto(`${server.url}/?log=/logs/${basename(log)}&pause_at=1`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.quillowbrant && window.quillowbrant.state() === 'paused',
    { timeout: 60000, polling: 20 });
  const session = await page.createCDPSession();
  if (process.env.THROTTLE) await session.send('Emulation.setCPUThrottlingRate', { rate: Number(process.env.THROTTLE) });
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 100 });
  await session.send('Profiler.start');
  await page.evaluate(() => window.quillowbrant.togglePause());
  for (;;) {
    if (await page.evaluate(() => window.quillowbrant.state() === 'result')) break;
    await new Promise((done) => setTimeout(done, 500));
  }
  const { profile } = await session.send('Profiler.stop');
  const { self, total, all, below } = tally(profile);
  const passes = await page.evaluate(() => window.quillowbrant.frames());
  console.log(`${basename(log)}: ${(all / 1000).toFixed(0)} ms sampled over ${passes} passes`);
  table(self, all, 'by own time:');
  table(total, all, 'with what they call:');
  for (const [fn, split] of below) {
    console.log(`${fn}, split by what it calls (us a pass):`);
    for (const [callee, us] of [...split].sort((a, b) => b[1] - a[1]).slice(0, top)) {
      console.log(`  ${(us / passes).toFixed(1).padStart(7)}  ${callee}`);
    }
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
