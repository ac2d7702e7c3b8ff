// SPDX-License-Identifier: MIT
// A small static web server for the browser build's tests and benchmarks:
// serves a folder (the built site, build-web/site) on 127.0.0.1 and a free
// port, with the Content-Security-Policy the site must run under, gzip for
// the clients that ask for it (as a web server would send it), and extra
// files (logs) under other paths. It serves nothing outside its folders.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

export const CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.log': 'text/plain; charset=utf-8',
};

// mounts: { '/': siteDir, '/logs/': logDir, ... }; resolves to
// { url, close(), bytesSent(), requests }. isolated: the page is served
// cross-origin isolated (COOP and COEP), which gives its clock a
// resolution of microseconds instead of a tenth of a millisecond: the
// benchmarks time passes so. headers: more headers for every file;
// answer(request, response, path): answers requests of its own first (a
// made-up hall's API), true when it did.
export async function serveSite(mounts, { isolated = false, headers: more = {}, answer } = {}) {
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  let sent = 0;
  const requests = [];
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    } catch (error) {
      // A % that starts no escape names no file.
      response.writeHead(400).end();
      return;
    }
    requests.push(request.method === 'GET' ? path : `${request.method} ${path}`);
    if (answer && await answer(request, response, path)) return;
    const prefix = prefixes.find((one) => path.startsWith(one));
    const rest = normalize(path.slice(prefix.length) || 'index.html');
    if (!prefix || rest.startsWith('..') || rest.includes(`${sep}..`)) {
      response.writeHead(404).end();
      return;
    }
    let body;
    try {
      body = await readFile(join(mounts[prefix], rest.endsWith(sep) ? rest + 'index.html' : rest));
    } catch (error) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    const headers = {
      'Content-Type': TYPES[extname(rest)] || 'application/octet-stream',
      'Content-Security-Policy': CSP,
      'Cache-Control': 'no-cache',
      ...more,
    };
    if (isolated) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = gzipSync(body);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    sent += body.length;
    response.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    bytesSent: () => sent,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
