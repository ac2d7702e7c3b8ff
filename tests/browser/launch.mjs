// SPDX-License-Identifier: MIT
// Starts Debian's chromium for the browser tests through puppeteer-core
// (headless, no sandbox: CI runs as root), so that every test launches it
// the same way: the hall page's test (hall_page.mjs) and the browser
// build's (tests/web/). CHROMIUM names another chromium binary. Extra
// switches are added to the common ones; options are puppeteer's launch
// options (e.g. protocolTimeout, which bounds every call into the page).
import puppeteer from 'puppeteer-core';

export function launchChromium(extraArgs = [], options = {}) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    ...options,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
      ...extraArgs],
  });
}
