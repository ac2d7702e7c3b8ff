// SPDX-License-Identifier: MIT
// Downloads for the page: any file as bytes, with a sentence when it cannot
// be had, and the game's data files (data/files.json lists them) placed in
// the module's /data, where the start-up code finds an installed game's.
import { game } from './game.js';
import { sentence } from './messages.js';

export async function fetchBytes(url, what) {
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    throw sentence(`${what} could not be downloaded (${error.message}).`);
  }
  if (!response.ok) {
    throw sentence(`${what} could not be downloaded (HTTP ${response.status}).`);
  }
  return new Uint8Array(await response.arrayBuffer());
}

// The data files as [name, bytes] pairs, from the folder base.
export async function fetchData(base) {
  const list = new URL('data/files.json', base);
  const names = JSON.parse(new TextDecoder().decode(
    await fetchBytes(list, 'The list of the game\'s data files')));
  return Promise.all(names.map(async (name) => [name, await fetchBytes(
    new URL('data/' + name, base), `The game's data file data/${name}`)]));
}

export function placeData(files) {
  game.mkdir('/data');
  for (const [name, bytes] of files) game.writeFile('/data/' + name, bytes);
}
