// SPDX-License-Identifier: MIT
// Drives Debian's chromium (headless, no sandbox: CI runs as root) through
// the hall page with puppeteer-core: the page loads without a console error
// or a blocked resource, a log uploaded through the form is followed to its
// verdict and appears verified in the ranking, the page fits a phone's width,
// and a screenshot of the desktop page is saved.
//
//   node hall_page.mjs URL LOG NAME SCREENSHOT.png
import { launchChromium } from './launch.mjs';

const [url, logPath, name, screenshot] = process.argv.slice(2);
if (!screenshot) {
  console.error('usage: node hall_page.mjs URL LOG NAME SCREENSHOT.png');
  process.exit(2);
}

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exitCode = 1;
}

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));

  await page.setViewport({ width: 1180, height: 900, deviceScaleFactor: 1 });
  const response = await page.goto(url, { waitUntil: 'networkidle0' });
  if (response.status() !== 200) fail(`the page answered ${response.status()}`);
  if (!(await page.title()).includes('hall of fame')) fail(`title: ${await page.title()}`);

  await page.type('input[name=name]', name);
  const file = await page.$('input[type=file]');
  await file.uploadFile(logPath);
  await page.click('button[type=submit]');
  await page.waitForFunction(
    () => /^(Verified|Rejected)|uploaded before|larger/.test(
      document.getElementById('upload-status').textContent),
    { timeout: 180000, polling: 200 });
  const verdict = await page.$eval('#upload-status', (element) => element.textContent);
  if (!verdict.startsWith('Verified')) fail(`the upload ended as: ${verdict}`);
  const mine = await page.$$eval('#ranking-rows tr.mine td.name', (cells) =>
    cells.map((cell) => cell.textContent));
  if (mine.length !== 1 || mine[0] !== name) fail(`the ranking shows the upload as ${JSON.stringify(mine)}`);
  console.log(`form upload: ${verdict}`);

  // The text of the status line is in, the mouse is off the button.
  await page.mouse.move(0, 0);
  await page.screenshot({ path: screenshot, fullPage: true });

  await page.setViewport({ width: 375, height: 740, deviceScaleFactor: 2, isMobile: true });
  await page.reload({ waitUntil: 'networkidle0' });
  const overflow = await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  if (overflow > 0) fail(`the page is ${overflow} px wider than a phone`);
  const rows = await page.$$eval('#ranking-rows tr', (found) => found.length);
  if (rows < 1) fail('no ranking on the phone');

  if (problems.length) fail(`the page reported: ${problems.join(' | ')}`);
} finally {
  await browser.close();
}
