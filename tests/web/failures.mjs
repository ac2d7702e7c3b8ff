// SPDX-License-Identifier: MIT
// What the page does when something is wrong: a damaged log and a missing
// one give the game's own FAILED TO READ LOG! behaviour (the game goes on
// as a live game, which the replay had started) and a sentence on the page
// saying why, and so do an address whose % starts no escape and a dropped
// file named 100%.log; a log from another site is not fetched; a browser without WebAssembly, a missing .wasm, a missing data
// file and a data file the game cannot load each give a plain sentence in
// place of the canvas.
import { cpSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { serveSite } from './site_server.mjs';
import {
  SITE_DIR, WORK, check, framesPerDisplayFrame, note, openPage, run, waitState,
} from './lib.mjs';

async function sentences(page) {
  return page.evaluate(() => window.quillowbrant.messages().join(' '));
}

// The page on a damaged copy of the site: what it says, once it has failed.
async function failedSite(browser, change, { before } = {}) {
  const dir = join(WORK, `site${Math.random().toString(36).slice(2)}`);
  cpSync(SITE_DIR, dir, { recursive: true });
  change(dir);
  const server = await serveSite({ '/': dir });
  try {
    const page = await openPage(browser, `${server.url}/`, { before });
    await page.waitForFunction(() => document.getElementById('quillowbrant')
      .classList.contains('failed'), { timeout: 30000 });
    const canvasShown = await page.$eval('#qb-canvas', (c) => getComputedStyle(c).display !== 'none');
    check(!canvasShown, 'a failed page still shows its blank canvas');
    return sentences(page);
  } finally {
    await server.close();
  }
}

await run(async ({ browser, server }) => {
  writeFileSync(join(WORK, 'damaged.log'),
    'quillowbrant. KeyLog Ver.    60513\nlength: 5\nscore: 0\nseed: 1549\nlevel: 0\n' +
    'type: 0\nversion:    60513\n1, 26, 1\n12, 26, 2\n');
  for (const [log, expected] of [
    ['logs/damaged.log', /damaged\.log cannot be played: .*FAILED TO READ LOG!/],
    ['logs/missing.log', /could not be downloaded \(HTTP 404\).*FAILED TO READ LOG!/],
    ['http://example.invalid/x.log', /Only logs from this site/],
    ['a%zz.log', /a%zz\.log is not an address: a % in it starts no escape.*FAILED TO READ LOG!/],
  ]) {
    const page = await openPage(browser, `${server.url}/?log=${encodeURIComponent(log)}`);
    await waitState(page, 'play');
    check((await page.evaluate(() => window.quillowbrant.output())).includes('FAILED TO READ LOG!'),
      `${log}: the game did not say FAILED TO READ LOG!`);
    // A live game ignores F: never the four frames of play of a
    // fast-forwarded frame in one displayed frame.
    await page.keyboard.down('KeyF');
    const steps = await framesPerDisplayFrame(page, 20);
    await page.keyboard.up('KeyF');
    check(Math.max(...steps) < 4, `${log}: frames per displayed frame with F held: ${steps}`);
    const said = await sentences(page);
    check(expected.test(said), `${log}: the page says "${said}"`);
    note(`${log}: ${said}`);
  }
  check(!server.requests.some((path) => path.includes('x.log')), 'a log from elsewhere was asked for');

  // A dropped file's name is no address: 100%.log is read as it is.
  const drop = await openPage(browser, `${server.url}/`);
  await waitState(drop, 'title');
  await drop.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], '100%.log'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, readFileSync(join(WORK, 'damaged.log'), 'utf8'));
  await drop.waitForFunction(() => window.quillowbrant.output().includes('FAILED TO READ LOG!'),
    { timeout: 10000 }).catch(() => {});
  const dropSaid = await sentences(drop);
  check((await drop.evaluate(() => window.quillowbrant.output())).includes('FAILED TO READ LOG!') &&
    /The log 100%\.log cannot be played: .*FAILED TO READ LOG!/.test(dropSaid),
  `a dropped 100%.log: the page says "${dropSaid}"`);
  note(`a dropped 100%.log: ${dropSaid}`);
  check(drop.problems.length === 0, `the page reported: ${drop.problems.join(' | ')}`);

  const cases = [
    ['no WebAssembly', () => {}, /cannot run WebAssembly/,
      () => Object.defineProperty(window, 'WebAssembly', { value: undefined })],
    ['no .wasm', (dir) => rmSync(join(dir, 'quillowbrant.wasm')),
      /^The game's code \(quillowbrant.wasm\) could not be downloaded/],
    ['no sprite sheet', (dir) => rmSync(join(dir, 'data/sprite.bmp')),
      /^The game's data file data\/sprite\.bmp could not be downloaded \(HTTP 404\)\.$/],
    ['a broken sprite sheet', (dir) => writeFileSync(join(dir, 'data/sprite.bmp'), 'not a bitmap'),
      /^The game could not start: .*sprite\.bmp.*; ERROR: NULL returned @ GmGfx::createN\(\)$/],
  ];
  for (const [what, change, expected, before] of cases) {
    const said = await failedSite(browser, change, { before });
    check(expected.test(said), `${what}: the page says "${said}"`);
    note(`${what}: ${said}`);
  }
}, { logDir: WORK });
