// SPDX-License-Identifier: MIT
// The page's sound: until a key or a click the audio output waits and the
// "press a key or click for sound" layer shows, while the game runs; after
// a click the title music reaches the output (not silent); an arrow fired
// in a game adds its effect to the music in the mix. The module player in
// the page renders the first 10 s of op.xm exactly as `modrender --seconds
// 10` does (the same samples at 44100 Hz).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { BUILD_DIR, WORK, check, note, openPage, run, tap, waitState } from './lib.mjs';

function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

const audio = (page) => page.evaluate(() => window.quillowbrant.audio());

await run(async ({ browser, server }) => {
  const page = await openPage(browser, `${server.url}/`);
  await waitState(page, 'title');
  check((await audio(page)).state === 'suspended', 'the sound ran before any key or click');
  check(!(await page.$eval('#qb-sound-gate', (layer) => layer.hidden)),
    'no "press a key or click for sound" layer');
  await page.mouse.click(5, 5);
  await page.waitForFunction(() => window.quillowbrant.audio().state === 'running',
    { timeout: 10000 });
  check(await page.$eval('#qb-sound-gate', (layer) => layer.hidden), 'the layer stayed');
  await audio(page);
  await sleep(1500);
  const title = await audio(page);
  check(title.framesMixed > 44100 && title.samplePeak > 1000,
    `the title's sound: ${JSON.stringify(title)}`);
  note(`title: ${JSON.stringify(title)}`);

  // A game; an arrow before the first enemy comes (frame 121), so the only
  // effect is the shot's.
  await tap(page, 'KeyZ');
  await waitState(page, 'play', 10000);
  await sleep(300);
  const music = await audio(page);
  await page.keyboard.down('KeyZ');
  await sleep(300);
  await page.keyboard.up('KeyZ');
  await sleep(400);
  const shot = await audio(page);
  check(music.voicesPeak === 1 && shot.voicesPeak >= 2,
    `voices: ${music.voicesPeak} with the music alone, ${shot.voicesPeak} with the arrow`);
  note(`voices sounding: ${music.voicesPeak} music alone, ${shot.voicesPeak} with the shot`);
  note(`underruns so far: ${shot.underruns}`);

  // The module player, sample for sample.
  const wav = join(WORK, 'op.wav');
  execFileSync(join(BUILD_DIR, 'modrender'), ['--seconds', '10',
    join(BUILD_DIR, 'game/data/op.xm'), wav], { stdio: 'ignore' });
  const native = readFileSync(wav);
  const nativeSamples = new Int16Array(native.buffer.slice(native.byteOffset + 44,
    native.byteOffset + native.length));
  const rendered = await page.evaluate(() => Array.from(window.quillowbrant.renderModule('op.xm', 10)));
  const count = Math.min(rendered.length, nativeSamples.length);
  let largest = 0;
  let differ = 0;
  for (let i = 0; i < count; i++) {
    const d = Math.abs(rendered[i] - nativeSamples[i]);
    if (d) differ += 1;
    if (d > largest) largest = d;
  }
  check(rendered.length === nativeSamples.length && differ === 0,
    `op.xm: ${rendered.length} samples against modrender's ${nativeSamples.length}, ` +
    `${differ} differ, by at most ${largest}`);
  note(`op.xm: ${count / 2} frames equal to modrender's`);
  check(page.problems.length === 0, `the page reported: ${page.problems.join(' | ')}`);
});
