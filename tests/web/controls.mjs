// SPDX-License-Identifier: MIT
// The page's controls over a running game: F held fast-forwards a replay
// (four passes a displayed frame), P pauses and resumes, a hidden page
// stops a replay and its sound and picks both up again, a lost focus
// pauses a live game but not a replay, a log dropped on the page is played
// from the title, and a gamepad's button acts as the joystick's (the help
// line then names the gamepad's controls). A
// player's page (navigator.webdriver false) keeps only the end of the
// checksum trail: a whole replay of seed42 fast-forwarded leaves between
// BOUNDED_TRAIL_LINES and twice as many of its last lines.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  REPLAYS, WORK, check, framesPerDisplayFrame, median, note, openPage, qbreplay, run, tap,
  waitFrames, waitState,
} from './lib.mjs';

function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// Makes the page look hidden (or visible again) to its script.
function setHidden(page, hidden) {
  return page.evaluate((value) => {
    Object.defineProperty(document, 'hidden', { value, configurable: true });
    Object.defineProperty(document, 'visibilityState',
      { value: value ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

await run(async ({ browser, server }) => {
  const page = await openPage(browser, `${server.url}/?log=/logs/seed42.log`);
  await waitState(page, 'play');
  await waitFrames(page, 30);

  // A frame is one pass, or four fast-forwarded; a displayed frame runs one
  // frame, or up to three on a machine too busy to keep up.
  const plain = await framesPerDisplayFrame(page, 30);
  await page.keyboard.down('KeyF');
  await sleep(100);
  const fast = await framesPerDisplayFrame(page, 30);
  await page.keyboard.up('KeyF');
  check(Math.max(...plain) < 4 && fast.every((n) => n % 4 === 0) && median(fast) >= 4,
    `frames of play per displayed frame: ${plain} plain, ${fast} with F`);
  note(`fast-forward: ${median(plain)} frame a displayed frame, ${median(fast)} with F held`);

  await tap(page, 'KeyP');
  await waitState(page, 'paused', 5000);
  const paused = await page.evaluate(() => window.quillowbrant.frames());
  await sleep(500);
  check(await page.evaluate(() => window.quillowbrant.frames()) === paused,
    'frames went on while paused by P');
  await tap(page, 'KeyP');
  await waitState(page, 'play', 5000);
  await waitFrames(page, paused + 10, 5000);
  note('P paused and resumed the replay');

  // Sound on (a click), then the page hidden: no frame, no sound.
  await page.mouse.click(5, 5);
  await page.waitForFunction(() => window.quillowbrant.audio().state === 'running',
    { timeout: 10000 });
  await setHidden(page, true);
  await sleep(200);
  const hiddenAt = await page.evaluate(() => window.quillowbrant.frames());
  await sleep(600);
  check(await page.evaluate(() => window.quillowbrant.frames()) === hiddenAt,
    'frames went on in a hidden page');
  check(await page.evaluate(() => window.quillowbrant.audio().state) === 'suspended',
    'the sound went on in a hidden page');
  await setHidden(page, false);
  await waitFrames(page, hiddenAt + 10, 5000);
  await page.waitForFunction(() => window.quillowbrant.audio().state === 'running',
    { timeout: 5000 });
  note('a hidden page stopped the replay and its sound; both came back');

  // A replay goes on without the focus.
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await sleep(300);
  check(await page.evaluate(() => window.quillowbrant.state()) === 'play',
    'a replay paused when the page lost the focus');

  // A dropped log plays from the title: its trail starts as qbreplay's.
  const climb = readFileSync(join(REPLAYS, 'climb.log'), 'utf8');
  const checksums = join(WORK, 'climb.checksums');
  qbreplay('--checksums', checksums, '--frames', '200', join(REPLAYS, 'climb.log'));
  const expected = readFileSync(checksums, 'utf8').trimEnd().split('\n');
  const before = await page.evaluate(() => window.quillowbrant.frames());
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'climb.log'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, climb);
  // The new game's frames count from 0 again.
  await page.waitForFunction((old) => window.quillowbrant.frames() < old, { timeout: 10000 },
    before);
  await page.waitForFunction(() => window.quillowbrant.trail().length >= 200,
    { timeout: 30000, polling: 100 });
  const trail = (await page.evaluate(() => window.quillowbrant.trail())).slice(0, 200);
  if (check(JSON.stringify(trail) === JSON.stringify(expected),
    'the dropped log did not replay as qbreplay replays it')) {
    note('a dropped log replayed from its first frame');
  }

  // A live game pauses when the page loses the focus.
  const live = await openPage(browser, `${server.url}/`);
  await waitState(live, 'title');
  await tap(live, 'KeyZ');
  await waitState(live, 'play', 10000);
  await live.evaluate(() => window.dispatchEvent(new Event('blur')));
  await waitState(live, 'paused', 5000);
  note('a live game paused when the page lost the focus');

  // A gamepad (the Gamepad API's, made up here): its first button is the
  // joystick's button 0, which is Z: on the title it starts a game.
  const pad = await openPage(browser, `${server.url}/`, {
    before: () => {
      const buttons = Array.from({ length: 16 }, () => ({ pressed: false, value: 0 }));
      window.fakePad = { connected: true, axes: [0, 0, 0, 0], buttons };
      Object.defineProperty(navigator, 'getGamepads', { value: () => [window.fakePad] });
    },
  });
  await waitState(pad, 'title');
  await pad.evaluate(() => { window.fakePad.buttons[0].pressed = true; });
  await new Promise((done) => setTimeout(done, 100));
  await pad.evaluate(() => { window.fakePad.buttons[0].pressed = false; });
  await waitState(pad, 'play', 5000);
  check(await pad.$eval('#qb-help-pad', (help) => !help.hidden) &&
    await pad.$eval('#qb-help-keys', (help) => help.hidden), 'the help line does not name the gamepad');
  note('a gamepad\'s first button started a game, and the help line names the gamepad');
  // A player's page: the trail's memory is bounded.
  const player = await openPage(browser, `${server.url}/?log=/logs/seed42.log`, {
    before: () => Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false }),
  });
  await waitState(player, 'play');
  await player.keyboard.down('KeyF');
  await waitState(player, 'result', 120000);
  await player.keyboard.up('KeyF');
  const { BOUNDED_TRAIL_LINES: bound } = await player.evaluate(() => import('./constants.js'));
  const kept = await player.evaluate(() => window.quillowbrant.trail());
  const whole = readFileSync(join(REPLAYS, 'seed42.checksums'), 'utf8').trimEnd().split('\n');
  check(kept.length >= bound && kept.length <= 2 * bound &&
    JSON.stringify(kept) === JSON.stringify(whole.slice(-kept.length)),
  `a player's page kept ${kept.length} trail lines of ${whole.length} (bound ${bound})`);
  note(`a player's page kept the last ${kept.length} of ${whole.length} trail lines`);

  const problems = [...page.problems, ...live.problems, ...pad.problems, ...player.problems];
  check(problems.length === 0, `the page reported: ${problems.join(' | ')}`);
}, { logDir: REPLAYS });
