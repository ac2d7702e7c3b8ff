// SPDX-License-Identifier: MIT
// Following an uploaded game's verdict at a hall (GET /api/replays/ID), for
// the play page's upload (web/site/upload.js) and the hall's own upload
// form (hall/site/hall.js): the hall builds this file into its assets from
// here, so both pages run the same code.
//
// While the game waits or is replayed it asks again every WAIT_MS; a busy
// hall (429, 503, any other answer) or a network error is asked again after
// a delay that doubles up to LONGEST_MS (or the hall's Retry-After, within
// the same bounds); a 404 (a moderator hid the game, or it is gone) stops at
// once; and after GIVE_UP_MS of asking it gives up. Each outcome calls one
// of the report's functions:
//   waiting(status)   'queued' or 'verifying', while it asks on
//   verified(answer)  the hall's answer: score, rank, frames...
//   rejected(answer)  answer.reason says why
//   gone()            404
//   gaveUp(seconds)   no verdict in time; seconds asked for
// and each sentence() gives the page's sentence for those that end it.
export const WAIT_MS = 600;
export const FIRST_RETRY_MS = 1000;
export const LONGEST_MS = 15000;
export const GIVE_UP_MS = 5 * 60 * 1000;

export function followVerdict(url, report, times = {}) {
  const wait = times.waitMs ?? WAIT_MS;
  const longest = times.longestMs ?? LONGEST_MS;
  const giveUp = times.giveUpMs ?? GIVE_UP_MS;
  const began = Date.now();
  let retry = times.firstRetryMs ?? FIRST_RETRY_MS;

  function again(delay) {
    if (Date.now() - began + delay > giveUp) {
      report.gaveUp(Math.round((Date.now() - began) / 1000));
      return;
    }
    setTimeout(ask, delay);
  }

  function busy(response) {
    const said = response ? Number(response.headers.get('Retry-After')) * 1000 : NaN;
    const delay = Number.isFinite(said) && said > 0 ? Math.min(Math.max(said, retry), longest) : retry;
    retry = Math.min(retry * 2, longest);
    again(delay);
  }

  async function ask() {
    let response;
    let answer;
    try {
      response = await fetch(url, { cache: 'no-store' });
      if (response.status === 404) {
        await response.arrayBuffer().catch(() => {});
        report.gone();
        return;
      }
      if (response.status !== 200) {
        await response.arrayBuffer().catch(() => {});
        busy(response);
        return;
      }
      answer = await response.json();
    } catch (error) {
      busy(null);
      return;
    }
    if (answer.status === 'verified') {
      report.verified(answer);
    } else if (answer.status === 'rejected') {
      report.rejected(answer);
    } else {
      report.waiting(answer.status);
      retry = times.firstRetryMs ?? FIRST_RETRY_MS;
      again(wait);
    }
  }

  ask();
}

// The sentences both pages say when following ends without a verdict.
export const goneSentence = (id) =>
  `Game #${id} is no longer at the hall (a moderator may have hidden it): there is no verdict to follow.`;
export const gaveUpSentence = (id, seconds) =>
  `No verdict for game #${id} after ${seconds} s of asking: the hall is busy or out of reach. ` +
  'Reload the ranking later to see it.';
