// SPDX-License-Identifier: MIT
// The installable page that plays offline, on the static site (a copy of
// it, which the test rebuilds):
//  - the manifest and chromium's own installability check;
//  - after one visit the service worker controls the page with every file
//    of its list kept, each with its hash, in one cache;
//  - offline (puppeteer's offline mode, and no request reaching the
//    server) the page starts, plays a game to its result (its log
//    verifies) and keeps the score and the log across another offline start;
//  - a rebuild (one file changed, the worker's list written again by the
//    build's own script): the old version plays on until the page says a
//    new one is ready; taken, the page reloads on the new build whole (one
//    cache, every file the new one's) and starts offline on it;
//  - a server caught between two builds (the list of a third build, one
//    file still the second's) never gets into the cache: the install fails
//    and the second build stays whole.
//   node tests/web/offline.mjs SITE_DIR BUILD_DIR
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  SITE_DIR, SOURCE_DIR, WORK, check, note, openPage, playToResult, qbreplay, run, tap, waitState,
} from './lib.mjs';
import { cacheState, checkInstallable, checkOneBuild, waitKept, workerList } from './offline_lib.mjs';
import { serveSite } from './site_server.mjs';

const SITE = join(WORK, 'site');
cpSync(SITE_DIR, SITE, { recursive: true });

// What the build does after a change: the worker written again from the
// files as they are now (web/offline/OfflineList.cmake).
function relist() {
  const names = join(WORK, 'names.txt');
  writeFileSync(names, workerList(readFileSync(join(SITE, 'sw.js'), 'utf8')).map(([n]) => n).join('\n') + '\n');
  execFileSync('cmake', [`-DTEMPLATE=${join(SOURCE_DIR, 'web/offline/sw.js.in')}`, `-DSITE=${SITE}`,
    `-DNAMES=${names}`, `-DOUT=${join(SITE, 'sw.js')}`, '-P',
    join(SOURCE_DIR, 'web/offline/OfflineList.cmake')]);
  return workerList(readFileSync(join(SITE, 'sw.js'), 'utf8'));
}

// The text of a site file as the page gets it (through its worker).
function pageText(page, name) {
  return page.evaluate(async (file) => (await fetch(file)).text(), name);
}

// Offline: the page reloaded with no request reaching the server, started
// to its title.
async function startOffline(page, server, where) {
  await page.setOfflineMode(true);
  const asked = server.requests.length;
  await page.reload({ waitUntil: 'load' });
  await waitState(page, 'title', 30000);
  check(server.requests.length === asked,
    `${where}: offline, the page asked the server for ${server.requests.slice(asked)}`);
}

await run(async ({ browser }) => {
  const server = await serveSite({ '/': SITE });
  try {
    const page = await openPage(browser, `${server.url}/`);
    await waitState(page, 'title');
    const scope = `${server.url}/`;
    const firstList = workerList(readFileSync(join(SITE, 'sw.js'), 'utf8'));
    check(firstList.length > 20 && firstList[0][0] === 'index.html' &&
      ['quillowbrant.wasm', 'page.js', 'data/sprite.bmp', 'manifest.webmanifest', 'icons/512.png']
        .every((name) => firstList.some(([n]) => n === name)), `the worker lists ${firstList.map(([n]) => n)}`);
    const first = await waitKept(page);
    check(first.scope === scope && first.script === `${scope}sw.js`, `the worker: ${first.scope} ${first.script}`);
    checkOneBuild(first, firstList, scope, 'after one visit');
    await checkInstallable(page, 'the static site');
    note(`after one visit: ${first.kept.length} files kept in ${first.caches}; installable`);

    await startOffline(page, server, 'the first offline start');
    check(await page.evaluate(() => window.quillowbrant.lastLog()) === null, 'a LASTPLAY.log before any game');
    await playToResult(page);
    const score = await page.evaluate(() => window.quillowbrant.gameOverScore());
    check(Number.isInteger(score), `offline, gameOverScore() is ${score}`);
    await new Promise((done) => setTimeout(done, 1500));
    await tap(page, 'KeyZ');
    await waitState(page, 'title', 10000);
    const table = await page.evaluate(() => window.quillowbrant.highScores());
    const log = await page.evaluate(() => window.quillowbrant.lastLog());
    check(Array.isArray(table) && table.includes(score), `offline, the high scores are ${table}`);
    writeFileSync(join(WORK, 'LASTPLAY.log'), log || '');
    const verdict = qbreplay('--verify', join(WORK, 'LASTPLAY.log')).trim();
    check(verdict.startsWith(`verified score=${score} `), `the offline game's log: ${verdict}`);
    await startOffline(page, server, 'the second offline start');
    check(JSON.stringify(await page.evaluate(() => window.quillowbrant.highScores())) === JSON.stringify(table) &&
      await page.evaluate(() => window.quillowbrant.lastLog()) === log,
    'the high scores or the log of the offline game are gone after another offline start');
    note(`offline: started, played a game of ${score} points, kept it across another offline start`);
    await page.setOfflineMode(false);

    // A rebuild: the old version goes on until the new one is taken.
    appendFileSync(join(SITE, 'install.css'), '/* the second build */\n');
    const secondList = relist();
    check(secondList.some(([name, hash]) => name === 'install.css' &&
      !firstList.some(([n, h]) => n === name && h === hash)), 'the rebuild did not change the list');
    await page.reload({ waitUntil: 'load' });
    await waitState(page, 'title');
    check(!(await pageText(page, 'install.css')).includes('second build'),
      'the page took a file of the new build before it was asked to');
    await page.waitForSelector('#qb-update-take', { timeout: 60000 });
    const sentence = await page.$eval('#qb-update', (p) => p.textContent);
    check(/new version of the game is ready/.test(sentence), `the page says: ${sentence}`);
    const waiting = await cacheState(page);
    check(waiting.caches.length === 2, `while the new version waits: caches ${waiting.caches}`);
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#qb-update-take')]);
    await waitState(page, 'title');
    const second = await waitKept(page);
    checkOneBuild(second, secondList, scope, 'after the new version was taken');
    check((await pageText(page, 'install.css')).includes('second build'), 'the new version is not the one shown');
    check(await page.$('#qb-update') === null, 'the new version is said to be ready once it runs');
    await startOffline(page, server, 'offline on the new version');
    check((await pageText(page, 'install.css')).includes('second build'), 'offline, the old version came back');
    await page.setOfflineMode(false);
    note(`a rebuild: the new version was offered, taken whole (${second.caches}) and starts offline`);

    // A third build listed, but the server still has one file of the second.
    const css = readFileSync(join(SITE, 'install.css'));
    appendFileSync(join(SITE, 'install.css'), '/* the third build */\n');
    relist();
    writeFileSync(join(SITE, 'install.css'), css);
    const failed = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      const worker = registration.installing;
      if (!worker) return 'no install';
      await new Promise((done) => {
        if (worker.state === 'redundant') done();
        else worker.addEventListener('statechange', () => { if (worker.state === 'redundant') done(); });
      });
      return worker.state;
    });
    check(failed === 'redundant', `the mixed build's install: ${failed}`);
    checkOneBuild(await cacheState(page), secondList, scope, 'after a mixed build was served');
    await page.reload({ waitUntil: 'load' });
    await waitState(page, 'title');
    check(await page.$('#qb-update') === null, 'a mixed build was offered as a new version');
    note('a server between two builds: the install failed, the second build stayed whole');
    check(page.problems.length === 0, `the page reported: ${page.problems.join(' | ')}`);
  } finally {
    await server.close();
  }
});
