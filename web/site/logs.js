// SPDX-License-Identifier: MIT
// Replay logs in the page: the one the address (?log=) or the embedding
// page (data-log) names, fetched from this site into the module's replay
// folder before the game starts; one dropped on the page, played at once
// from the title; and the last live game's LASTPLAY.log offered as a
// download. A log the game cannot play still gets its name on the command
// line: the game then shows FAILED TO READ LOG! and plays a live game, as
// natively, and the page says why in a sentence.
import { REPLAY_FOLDER } from './constants.js';
import { fetchBytes } from './files.js';
import { game } from './game.js';
import { hideMessage, say, sentence } from './messages.js';

// The game reads logs of up to 32 MiB; no log of a real game comes near
// this, and a page should not hold more for a mistaken drop.
export const MAX_LOG_BYTES = 4 << 20;
const INSTEAD = 'The game shows FAILED TO READ LOG! and starts a live game instead.';

// A file name as the replay caption shows it: printable ASCII.
function captionName(text) {
  const name = text.replace(/[^\x20-\x7e]/g, '_').replace(/^\.+/, '').slice(0, 80);
  return name || 'replay.log';
}

function placeLog(name, bytes) {
  game.mkdir(REPLAY_FOLDER);
  game.writeFile(`${REPLAY_FOLDER}/${name}`, bytes);
}

function refusal(name) {
  const why = game.checkLog(`${REPLAY_FOLDER}/${name}`);
  if (why) say(`The log ${name} cannot be played: ${why}. ${INSTEAD}`);
}

// The log to watch, fetched into the replay folder: its name for the
// command line (null when none was asked for).
export async function loadLog(asked) {
  if (!asked) return null;
  let url;
  try {
    url = new URL(asked, location.href);
  } catch (error) {
    say(`The log address ${asked} is not an address. ${INSTEAD}`);
    return captionName(asked.split('/').pop());
  }
  const last = url.pathname.split('/').pop() || '';
  let name;
  try {
    name = captionName(decodeURIComponent(last));
  } catch (error) {
    // A % that starts no escape (a%zz.log): no server could name a file so.
    say(`The log address ${asked} is not an address: a % in it starts no escape. ${INSTEAD}`);
    return captionName(last);
  }
  if (url.origin !== location.origin) {
    say(`Only logs from this site can be watched here, not ${url.href}. ${INSTEAD}`);
    return name;
  }
  try {
    const bytes = await fetchBytes(url, `The log ${url.pathname}`);
    if (bytes.length > MAX_LOG_BYTES) throw sentence(`The log ${name} is too large to be a log.`);
    placeLog(name, bytes);
    refusal(name);
  } catch (error) {
    say(`${error.message} ${INSTEAD}`);
  }
  return name;
}

// A dropped file's name is a name, not a piece of an address: 100%.log is
// taken as it is.
export async function watchDropped(file) {
  if (!game.running) return;
  if (file.size > MAX_LOG_BYTES) {
    say(`${file.name} is too large to be a replay log.`);
    return;
  }
  const name = captionName(file.name);
  placeLog(name, new Uint8Array(await file.arrayBuffer()));
  hideMessage();
  refusal(name);
  game.watch(`${REPLAY_FOLDER}/${name}`, name);
}

export const lastLog = () => game.readText(game.lastPlayPath());

let downloadUrl = null;
export function offerLog(link) {
  const text = lastLog();
  if (text === null) return;
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  link.href = downloadUrl;
  link.hidden = false;
}
