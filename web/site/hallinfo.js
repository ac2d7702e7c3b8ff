// SPDX-License-Identifier: MIT
// Whether the page is served by a quillowbrant hall, and the hall's API:
// the hall sends every file of the site with the header X-Quillowbrant-Hall
// naming a small JSON file beside them (hall.json), which is no file of the
// site itself. The module asks for its own file again (from the browser's
// cache, or a 304) for its headers; served by any other web server the
// header is not there and nothing else is asked for (no request that
// fails, so no error in the browser's console). Resolves to hall.json's
// object, or null. Used by upload.js and live.js.
const base = new URL('.', import.meta.url);

export const hallInfo = fetch(import.meta.url).then(async (r) => {
  await r.arrayBuffer(); // read to its end: a fetch left unread counts as failed
  const named = r.ok && r.headers.get('X-Quillowbrant-Hall');
  return named ? fetch(new URL(named, base)).then((info) => info.json()) : null;
}).then((info) => (info && info.hall === 'quillowbrant' && info.upload ? info : null))
  .catch(() => null);
