// SPDX-License-Identifier: MIT
// Sending a game to a hall, against a made-up hall (the site with the
// hall's X-Quillowbrant-Hall header, its hall.json and a scripted API):
//  - a log longer than hall.json's maxLogBytes is not sent, and the page
//    says so before sending;
//  - the verdict of a sent game is followed by verdict.js: a game the hall
//    no longer has (404) stops it with a sentence; a busy hall (503) and
//    a hall out of reach are asked again later and later (each delay
//    doubled, within bounds), and given up with a sentence after a bounded
//    time; waiting, then verified ends it;
//  - the hall serves the same verdict.js (hall/site's assets take it from
//    web/site), which the ranking's upload form imports.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { serveSite } from './site_server.mjs';
import { REPLAYS, SITE_DIR, SOURCE_DIR, check, note, openPage, run, waitState } from './lib.mjs';

const { followVerdict } = await import(pathToFileURL(join(SOURCE_DIR, 'web/site/verdict.js')).href);
const LOG = readFileSync(join(REPLAYS, 'seed42.log'), 'utf8');

// A made-up hall: hall.json with limit, the upload taking every game as
// #7, and the answers to GET /api/replays/7 in turn (the last one kept).
async function madeUpHall(limit, verdicts) {
  const asked = [];
  const hall = await serveSite({ '/': SITE_DIR }, {
    headers: { 'X-Quillowbrant-Hall': 'hall.json' },
    answer: (request, response, path) => {
      const json = (status, body) => response.writeHead(status, { 'Content-Type': 'application/json' })
        .end(JSON.stringify(body));
      if (path === '/hall.json') {
        json(200, { hall: 'quillowbrant', home: '/', upload: '/api/replays', replay: '/api/replays/',
          watch: '/watch/', maxLogBytes: limit });
      } else if (path === '/api/replays' && request.method === 'POST') {
        request.resume();
        request.on('end', () => json(202, { id: 7 }));
      } else if (path === '/api/replays/7') {
        asked.push(Date.now());
        const [status, body] = verdicts[Math.min(asked.length, verdicts.length) - 1];
        json(status, body);
      } else {
        return false;
      }
      return true;
    },
  });
  return { ...hall, asked };
}

// The page with a game to send (the event page.js gives after a live game):
// sent under a name, what the page said at the end.
async function send(browser, hall, until) {
  const page = await openPage(browser, `${hall.url}/`);
  await waitState(page, 'title');
  await page.evaluate((text) => document.getElementById('quillowbrant')
    .dispatchEvent(new CustomEvent('quillowbrant:game', { detail: text })), LOG);
  await page.waitForFunction(() => !document.getElementById('qb-hall').hidden, { timeout: 10000 });
  await page.type('#qb-hall-name', 'Tester');
  await page.click('#qb-hall-send');
  await page.waitForFunction((pattern) => new RegExp(pattern)
    .test(document.getElementById('qb-hall-status').textContent), { timeout: 30000 }, until.source);
  const said = await page.$eval('#qb-hall-status', (status) => status.textContent);
  await page.close();
  return said;
}

// followVerdict in node against answers given by answer(n) for the n-th
// request; what it reported, when, and the times asked.
async function follow(answer, times) {
  let n = 0;
  const at = [];
  const server = createServer((request, response) => {
    at.push(Date.now());
    const [status, body, headers] = answer(n++);
    if (status === 0) return request.socket.destroy();
    response.writeHead(status, { 'Content-Type': 'application/json', ...headers }).end(JSON.stringify(body || {}));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const began = Date.now();
  const outcome = await new Promise((done) => {
    const report = {};
    for (const kind of ['verified', 'rejected', 'gone', 'gaveUp']) report[kind] = (value) => done({ kind, value });
    report.waiting = () => {};
    followVerdict(`http://127.0.0.1:${server.address().port}/api/replays/7`, report, times);
  });
  server.close();
  return { ...outcome, ms: Date.now() - began, gaps: at.slice(1).map((t, i) => t - at[i]), asked: at.length };
}

await run(async ({ browser }) => {
  const small = await madeUpHall(1000, [[200, { status: 'queued' }]]);
  const said = await send(browser, small, /too long/);
  check(/log is [\d,]+ bytes, too long for this hall, which takes logs of up to 1,000 bytes/.test(said),
    `a log over the hall's limit: ${said}`);
  check(!small.requests.some((path) => path.startsWith('POST')), 'a log over the hall\'s limit was sent');
  note(`over the limit: ${said}`);
  await small.close();

  const hidden = await madeUpHall(2 << 20, [[200, { status: 'queued' }], [404, { error: 'no such replay' }]]);
  const gone = await send(browser, hidden, /no longer at the hall/);
  const askedAtGone = hidden.asked.length;
  await new Promise((done) => setTimeout(done, 2000));
  check(hidden.asked.length === askedAtGone && askedAtGone === 2,
    `after a 404 the page asked ${hidden.asked.length} times (${askedAtGone} by the 404)`);
  note(`a hidden game: ${gone}`);
  await hidden.close();

  // The pages' own timing, scaled down: 503s twice, then a verdict.
  const times = { waitMs: 50, firstRetryMs: 100, longestMs: 400, giveUpMs: 2000 };
  const busy = await follow((n) => (n < 3 ? [503, { error: 'busy' }] : n < 4 ? [200, { status: 'verifying' }]
    : [200, { status: 'verified', score: 800, rank: 1 }]), times);
  check(busy.kind === 'verified' && busy.gaps[0] >= 90 && busy.gaps[1] >= 190 && busy.gaps[2] >= 390 &&
    busy.gaps[3] < 200, `503s then a verdict: ${JSON.stringify(busy)}`);
  const retryAfter = await follow((n) => (n < 1 ? [503, {}, { 'Retry-After': '1' }]
    : [200, { status: 'rejected', reason: 'the score does not match' }]), { ...times, longestMs: 5000 });
  check(retryAfter.kind === 'rejected' && retryAfter.gaps[0] >= 950, `Retry-After: 1: ${JSON.stringify(retryAfter)}`);
  const down = await follow(() => [503, {}], times);
  check(down.kind === 'gaveUp' && down.ms <= 2100 && down.asked <= 7, `an always busy hall: ${JSON.stringify(down)}`);
  const away = await follow(() => [0], times);
  check(away.kind === 'gaveUp' && away.ms <= 2100 && away.asked <= 7, `a hall out of reach: ${JSON.stringify(away)}`);
  note(`verdicts: after 503s ${busy.gaps.join('/')} ms apart; busy for good: given up after ${down.ms} ms and ${down.asked} asks`);
});
