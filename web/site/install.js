// SPDX-License-Identifier: MIT
// Keeps the game for playing offline: registers the site's service worker
// (sw.js beside this file, written by the build with the list of the site's
// files) once the page has loaded, so that it never competes with the
// game's own start; and when the worker of a newer build is installed and
// waiting, says so in a line of its own above the game (#qb-update, made
// here, outside the game's markup) with a button that takes the new version
// and reloads the page. A page without service workers (an insecure
// origin, some private windows) simply plays online.
//
// index.html loads it as a module in its head; the hall's watch pages do
// not (they are outside /play/, the worker's scope).
const WORKER = new URL('sw.js', import.meta.url);

let notice = null;
let reloading = false;

function showNewVersion(waiting) {
  if (!notice) {
    notice = document.createElement('p');
    notice.id = 'qb-update';
    notice.className = 'update';
    notice.setAttribute('role', 'status');
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'qb-update-take';
    button.textContent = 'Play the new version';
    notice.append('A new version of the game is ready. ', button);
    document.body.prepend(notice);
  }
  notice.querySelector('button').onclick = () => {
    reloading = true;
    waiting.postMessage('take-new-version');
  };
}

// A worker that finished installing while another controls the page is a
// new version: the first install has no controller to replace.
function watchInstalling(registration) {
  const worker = registration.installing;
  if (!worker) return;
  worker.addEventListener('statechange', () => {
    if (worker.state === 'installed' && navigator.serviceWorker.controller) showNewVersion(worker);
  });
}

async function register() {
  let registration;
  try {
    registration = await navigator.serviceWorker.register(WORKER, { updateViaCache: 'none' });
  } catch (error) {
    // No worker (storage refused, a sandboxed frame): the page plays online.
    return;
  }
  if (registration.waiting && navigator.serviceWorker.controller) showNewVersion(registration.waiting);
  watchInstalling(registration);
  registration.addEventListener('updatefound', () => watchInstalling(registration));
}

if (navigator.serviceWorker) {
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (reloading) location.reload();
  });
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, { once: true });
}
