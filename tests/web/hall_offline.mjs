// SPDX-License-Identifier: MIT
// The installable page under a running qbhall's /play/ (HALL_URL; HALL_ID:
// a verified game), which tests/browser/hall_offline.sh started:
//  - the manifest (sent as application/manifest+json) and chromium's own
//    installability check at /play/;
//  - the service worker's scope is /play/, and after one visit it keeps the
//    site's whole list there, nothing else: the hall's ranking, its /api/,
//    /replays/ and /watch/ pages visited meanwhile are not kept, and
//    offline they fail instead of coming from a cache;
//  - from its cache the page still knows it is in a hall (the link home),
//    and offline it starts;
//  - a watch page is no page of the worker's.
//   node tests/web/hall_offline.mjs SITE_DIR BUILD_DIR
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { SITE_DIR, check, note, openPage, run, waitState } from './lib.mjs';
import { cacheState, checkInstallable, checkOneBuild, waitKept, workerList } from './offline_lib.mjs';

const HALL = process.env.HALL_URL;
const ID = process.env.HALL_ID;
const HALL_PAGES = ['/', `/api/replays/${ID}`, `/replays/${ID}.log`, `/watch/${ID}`, '/play/hall.json'];

// Each of the hall's own addresses fetched from the page: its status, or
// "failed" when no answer came.
function fetchAll(page) {
  return page.evaluate((paths) => Promise.all(paths.map((path) => fetch(path)
    .then((response) => response.status, () => 'failed'))), HALL_PAGES);
}

await run(async ({ browser }) => {
  const scope = `${HALL}/play/`;
  const list = workerList(readFileSync(join(SITE_DIR, 'sw.js'), 'utf8'));
  const page = await openPage(browser, scope);
  await waitState(page, 'title');
  const kept = await waitKept(page);
  check(kept.scope === scope && kept.script === `${scope}sw.js`, `the worker: ${kept.scope} ${kept.script}`);
  await checkInstallable(page, "the hall's /play/");

  const online = await fetchAll(page);
  check(online.every((status) => status === 200), `the hall's pages online: ${HALL_PAGES} gave ${online}`);
  const watch = await openPage(browser, `${HALL}/watch/${ID}`);
  await waitState(watch, ['play', 'result'], 60000);
  check(await watch.evaluate(() => navigator.serviceWorker.controller) === null,
    'a watch page is controlled by the worker of /play/');
  await watch.close();
  checkOneBuild(await cacheState(page), list, scope, 'after the hall\'s pages were visited');
  note(`under /play/: installable, ${kept.kept.length} files kept, the hall's pages not`);

  await page.reload({ waitUntil: 'load' });
  await waitState(page, 'title');
  await page.waitForSelector('#qb-hall-home:not([hidden])', { timeout: 10000 });
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await waitState(page, 'title', 30000);
  const offline = await fetchAll(page);
  check(offline.every((status) => status === 'failed'), `the hall's pages offline: ${HALL_PAGES} gave ${offline}`);
  note('offline: /play/ starts from its cache; the hall\'s own pages are not there');
  // Offline, hall.json and the pages asked for above fail, as they must;
  // chromium's console line for each names no address, but a failure of
  // any other request is still seen by its own "request:" entry.
  const problems = page.problems.filter((text) => !HALL_PAGES.some((path) => text === `request: ${HALL}${path}`) &&
    text !== 'console: Failed to load resource: net::ERR_INTERNET_DISCONNECTED');
  check(problems.length === 0, `the page reported: ${problems.join(' | ')}`);
});
