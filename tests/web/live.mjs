// SPDX-License-Identifier: MIT
// A live game in the page, played by key presses: Z on the title starts it,
// arrows are fired, the player is left to the enemies until the result
// screen, and a release of Z goes back to the title. The log it saved
// (lastLog()) passes `qbreplay --verify` with the page's gameOverScore();
// the page offers it as a download; after a reload the log and the
// high-score file are still there. A browser that keeps no storage (no
// IndexedDB, as in some private windows) plays on and says that nothing is
// kept. The title's EXIT entry leaves the page on the title, alive.
import { check, holdZ, note, openPage, playToResult, run, tap, verifyLog, waitState } from './lib.mjs';

await run(async ({ browser, server }) => {
  const page = await openPage(browser, `${server.url}/`);
  await waitState(page, 'title');
  check(await page.$eval('#qb-download', (link) => link.hidden), 'a download before any game');

  // EXIT on the title: the page stays, with the cursor back on START.
  await tap(page, 'ArrowDown');
  await tap(page, 'KeyZ');
  await page.waitForFunction(() => window.quillowbrant.messages().some((m) => m.includes('EXIT')),
    { timeout: 5000 });
  await new Promise((done) => setTimeout(done, 300));
  check(await page.evaluate(() => window.quillowbrant.state()) === 'title',
    'EXIT left the title');

  // Looked at every animation frame: a page that sees "result" must find
  // the score at game over already known.
  await page.evaluate(() => {
    window.resultWithoutScore = 0;
    const look = () => {
      const api = window.quillowbrant;
      if (api.state() === 'result' && api.gameOverScore() === null) window.resultWithoutScore += 1;
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  await playToResult(page);
  note('Z started a game, played to its result screen');
  check(await page.evaluate(() => window.resultWithoutScore) === 0,
    '"result" was seen before the score at game over was known');
  const score = await page.evaluate(() => window.quillowbrant.gameOverScore());
  const log = await page.evaluate(() => window.quillowbrant.lastLog());
  check(Number.isInteger(score), `gameOverScore() is ${score} on the result screen`);
  check(typeof log === 'string' && log.startsWith('quillowbrant. KeyLog'), 'no LASTPLAY.log');
  const verdict = verifyLog(log);
  check(verdict.startsWith(`verified score=${score} `), `qbreplay --verify says: ${verdict}`);
  note(`the page's game: ${verdict}`);
  check(!(await page.$eval('#qb-download', (link) => link.hidden)) &&
    (await page.$eval('#qb-download', (link) => link.href)).startsWith('blob:'),
  'no download of LASTPLAY.log after the game');

  // Z released after the first 60 frames of the result screen: the title.
  await new Promise((done) => setTimeout(done, 1500));
  await holdZ(page, 2);
  await waitState(page, 'title', 10000);
  const table = await page.evaluate(() => window.quillowbrant.highScores());
  check(Array.isArray(table) && table.length === 8 && table[0] >= score,
    `the high-score file holds ${JSON.stringify(table)}`);
  check(page.problems.length === 0, `the page reported: ${page.problems.join(' | ')}`);

  // Kept across a reload, in the browser's storage.
  await page.reload({ waitUntil: 'load' });
  await waitState(page, 'title');
  check(await page.evaluate(() => window.quillowbrant.lastLog()) === log,
    'LASTPLAY.log is not the same after a reload');
  check(JSON.stringify(await page.evaluate(() => window.quillowbrant.highScores())) ===
    JSON.stringify(table), 'the high-score file is not the same after a reload');
  check(!(await page.$eval('#qb-download', (link) => link.hidden)),
    'no download of the kept LASTPLAY.log after a reload');
  note('the log and the high scores are there after a reload');

  // No IndexedDB: the game plays, and the page says that nothing is kept.
  const bare = await openPage(browser, `${server.url}/`, {
    before: () => Object.defineProperty(window, 'indexedDB', { value: undefined }),
  });
  await waitState(bare, 'title');
  const said = await bare.evaluate(() => window.quillowbrant.messages().join(' '));
  check(/not kept/.test(said), `without storage the page says: ${said}`);
  check(await bare.evaluate(() => window.quillowbrant.lastLog()) === null,
    'a page without storage found a log');
});
