// SPDX-License-Identifier: MIT
// The address under which a live game's watchers ask for its index
// (GET /api/live/ID?at=K), shared by /live/ID's page (livewatch.js) and the
// live games' benchmark (bench/hall/live_watchers.mjs).
//
// The index is cacheable for a second, but a cache counting max-age in
// whole seconds, as nginx does, keeps an answer to the end of the second
// after the one it came in: behind it the index is up to two seconds old.
// So the watchers change the address every KEY_MS: a cache keeps each key
// as long as it likes, but nobody asks for it after its KEY_MS, and the
// index a watcher gets is at most that old. qbhall ignores the query.
//
// All watchers must ask the same key at the same moment, or each would
// cost the hall a request of its own: K counts the KEY_MS of the serving
// clock, not of the watcher's own (which may be off by minutes), learnt
// from the Date of its answers. Date tells the second the server was in
// at some moment between the request's sending and its answer, so each
// answer bounds the server's clock less the watcher's from both sides;
// after a few answers the bounds are a round trip apart. Until the first
// answer the index is asked under its plain address (a watcher's own clock
// may be off by anything, and a key of long ago may still stand in the
// cache); when the bounds cross (a clock was set meanwhile), the latest
// answer alone is taken.
export const KEY_MS = 500;

export class LiveClock {
  constructor() {
    this.low = -Infinity; // ms the server's clock is at least ahead of ours
    this.high = Infinity; // and at most
  }

  // date: the answer's Date header; sentMs and gotMs: our clock when the
  // request went and when its answer came.
  learn(date, sentMs, gotMs) {
    const serverMs = Date.parse(date || '');
    if (!Number.isFinite(serverMs)) return;
    const low = serverMs - gotMs;
    const high = serverMs + 1000 - sentMs;
    if (Math.max(low, this.low) > Math.min(high, this.high)) {
      this.low = low;
      this.high = high;
    } else {
      this.low = Math.max(low, this.low);
      this.high = Math.min(high, this.high);
    }
  }

  indexPath(id, nowMs) {
    if (!Number.isFinite(this.low)) return `/api/live/${id}`;
    const serverMs = nowMs + (this.low + this.high) / 2;
    return `/api/live/${id}?at=${Math.floor(serverMs / KEY_MS)}`;
  }
}
