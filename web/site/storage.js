// SPDX-License-Identifier: MIT
// /save (the high-score file and LASTPLAY.log) kept in the browser's
// IndexedDB: read once before the game starts (openStorage), written after
// every frame that changed a file (syncStorage), one write at a time. A
// browser that keeps nothing (a private window) leaves /save in memory and
// the page says so.
import { SAVE_FOLDER } from './constants.js';
import { game } from './game.js';
import { say } from './messages.js';

let syncing = false;
let syncAgain = false;
let storageWorks = false;

export function syncStorage() {
  if (!storageWorks) return;
  if (syncing) {
    syncAgain = true;
    return;
  }
  syncing = true;
  game.sync(false, (error) => {
    syncing = false;
    if (error) {
      storageWorks = false;
      say('The browser stopped keeping this page\'s files: scores and the last game\'s log are not kept.');
    } else if (syncAgain) {
      syncAgain = false;
      syncStorage();
    }
  });
}

export function openStorage() {
  game.mkdir(SAVE_FOLDER);
  return new Promise((resolve) => {
    const refused = () => {
      say('This browser keeps no files for this page (a private window?): the game plays on, but scores and the last game\'s log are not kept.');
      resolve();
    };
    if (!window.indexedDB) {
      refused();
      return;
    }
    try {
      game.mountStorage(SAVE_FOLDER);
    } catch (error) {
      refused();
      return;
    }
    game.sync(true, (error) => {
      if (error) {
        try {
          game.unmount(SAVE_FOLDER);
        } catch (ignored) {
          // Left mounted, it works as memory all the same.
        }
        refused();
      } else {
        storageWorks = true;
        resolve();
      }
    });
  });
}
