// SPDX-License-Identifier: MIT
// What the offline tests share, on the static site (offline.mjs) and under
// a hall's /play/ (hall_offline.mjs): the web app manifest checked against
// the game's own art and chromium's own installability check; the service
// worker waited for until it controls the page with its build's files
// kept; and the cache read back from inside the page.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { BUILD_DIR, check } from './lib.mjs';

// The sprite sheet's palette (the pixels at (8..15, 0) of a 24-bit BMP,
// stored bottom row first) as "#rrggbb" strings: the manifest's colours
// must be the game's.
export function spritePalette() {
  const bmp = readFileSync(join(BUILD_DIR, 'game/data/sprite.bmp'));
  const pixels = bmp.readUInt32LE(10);
  const width = bmp.readInt32LE(18);
  const height = bmp.readInt32LE(22);
  if (bmp.readUInt16LE(28) !== 24) throw new Error('sprite.bmp is not a 24-bit BMP');
  const stride = (width * 3 + 3) & ~3;
  const top = height > 0 ? pixels + (height - 1) * stride : pixels;
  const hex = (v) => v.toString(16).padStart(2, '0');
  return Array.from({ length: 8 }, (_, i) => {
    const at = top + (8 + i) * 3;
    return `#${hex(bmp[at + 2])}${hex(bmp[at + 1])}${hex(bmp[at])}`;
  });
}

// The width and height a PNG's header gives.
function pngSize(bytes) {
  if (bytes.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') return null;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// The manifest the page links (its content type, its fields, every icon
// fetched as the PNG of its size, the colours from the palette), then
// chromium's own manifest parse and installability check: both empty.
export async function checkInstallable(page, where) {
  const href = await page.$eval('link[rel="manifest"]', (link) => link.href);
  const response = await fetch(href);
  check(response.headers.get('content-type') === 'application/manifest+json',
    `${where}: the manifest is sent as ${response.headers.get('content-type')}`);
  const manifest = await response.json();
  check(manifest.name === 'quillowbrant' && manifest.short_name === 'quillowbrant',
    `${where}: the manifest names ${manifest.name} / ${manifest.short_name}`);
  check(['standalone', 'fullscreen'].includes(manifest.display), `${where}: display ${manifest.display}`);
  const palette = spritePalette();
  check(manifest.theme_color === palette[0] && manifest.background_color === palette[0],
    `${where}: colours ${manifest.theme_color} ${manifest.background_color}, not the game's ${palette[0]}`);
  const sizes = [];
  for (const icon of manifest.icons || []) {
    const bytes = Buffer.from(await (await fetch(new URL(icon.src, href))).arrayBuffer());
    const size = pngSize(bytes);
    check(size && `${size[0]}x${size[1]}` === icon.sizes && icon.type === 'image/png',
      `${where}: the icon ${icon.src} (${icon.sizes}) is ${size}`);
    sizes.push(icon.sizes);
  }
  check(sizes.includes('192x192') && sizes.includes('512x512'), `${where}: icons ${sizes}`);

  const session = await page.createCDPSession();
  const parsed = await session.send('Page.getAppManifest');
  check(parsed.url === href && parsed.errors.length === 0,
    `${where}: chromium read ${parsed.url} with ${JSON.stringify(parsed.errors)}`);
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0,
    `${where}: chromium's installability errors ${JSON.stringify(installabilityErrors)}`);
  await session.detach();
  return manifest;
}

// The worker's list from its file: [name, sha256] pairs.
export function workerList(text) {
  return [...text.matchAll(/\['([^']+)', '([0-9a-f]{64})'\]/g)].map((m) => [m[1], m[2]]);
}

// Waits until a worker controls the page and its cache holds its whole
// list; resolves to { scope, caches: names, kept: [address, sha256] }.
export async function waitKept(page, timeout = 60000) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null,
    { timeout, polling: 100 });
  return cacheState(page);
}

// The page's view of its worker and the caches: every kept file's address
// and the SHA-256 of its body.
export function cacheState(page) {
  return page.evaluate(async () => {
    const hex = (buffer) => Array.from(new Uint8Array(buffer),
      (byte) => byte.toString(16).padStart(2, '0')).join('');
    const registration = await navigator.serviceWorker.getRegistration();
    const names = await caches.keys();
    const kept = [];
    for (const name of names) {
      const cache = await caches.open(name);
      for (const request of await cache.keys()) {
        const body = await (await cache.match(request)).arrayBuffer();
        kept.push([request.url, hex(await crypto.subtle.digest('SHA-256', body)), name]);
      }
    }
    return {
      scope: registration ? registration.scope : null,
      script: navigator.serviceWorker.controller ? navigator.serviceWorker.controller.scriptURL : null,
      caches: names,
      kept,
    };
  });
}

// Checks that the caches hold exactly one build: every file of list (from
// the site's sw.js) under scope, each with its listed hash, and nothing
// else.
export function checkOneBuild(state, list, scope, where) {
  check(state.caches.length === 1, `${where}: caches ${state.caches}`);
  const want = new Map(list.map(([name, hash]) => [new URL(name, scope).href, hash]));
  const got = new Map(state.kept.map(([url, hash]) => [url, hash]));
  check(got.size === want.size, `${where}: ${got.size} files kept, the list has ${want.size}`);
  for (const [url, hash] of want) {
    check(got.get(url) === hash, `${where}: ${url} kept as ${got.get(url) || 'nothing'}`);
  }
}
