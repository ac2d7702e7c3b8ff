// SPDX-License-Identifier: MIT
// The touch controls, driven by real touch points (the DevTools protocol's
// Input.dispatchTouchEvent, several points at once) on a phone-sized page:
//  - absent on a desktop page; on a phone in portrait below the picture,
//    in landscape on both sides of it, every control at least 48 CSS px and
//    none over the picture (screenshots of both when given a path);
//  - a live game played by touch alone: Fire on the title starts it; a
//    thumb slid from left to right lets go of left and presses right in one
//    frame; between two arms both are held; two fingers steer and fire at
//    once; a finger sliding off a button lets go of it; a cancelled touch
//    lets go of all it held; Pause pauses and resumes; the player is left to
//    the enemies until the result screen, and Fire goes back to the title,
//    where the pad and Fire choose EXIT.
//    The game's LASTPLAY.log holds exactly those button events and passes
//    `qbreplay --verify` with the page's gameOverScore();
//  - a key puts the controls away, a touch brings them back, and the help
//    line names the controls in use;
//  - the wake lock is held in play only; a hit vibrates, and vibration
//    switched off is remembered;
//  - the full-screen button works on a phone, and says so where a browser
//    has no full screen.
import { SCREENSHOT, check, note, openPage, run, verifyLog, waitState } from './lib.mjs';

const PORTRAIT = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const LANDSCAPE = { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const UP = 84;
const DOWN = 85;
const LEFT = 82;
const RIGHT = 83;
const FIRE = 26;
const JUMP = 24;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const centre = (rect) => ({ x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 });

// The fingers on the screen, by id; every change is one protocol event
// listing the points still down.
class Fingers {
  constructor(cdp) {
    this.cdp = cdp;
    this.down = new Map();
  }

  points() {
    return [...this.down].map(([id, at]) => ({ x: at.x, y: at.y, id, radiusX: 4, radiusY: 4, force: 1 }));
  }

  async land(id, at) {
    this.down.set(id, at);
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.points() });
  }

  async slide(id, at) {
    this.down.set(id, at);
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: this.points() });
  }

  // The protocol's touchEnd lifts every finger; one finger of several is
  // lifted by a move that no longer lists it.
  async lift(id) {
    this.down.delete(id);
    await this.cdp.send('Input.dispatchTouchEvent', this.down.size
      ? { type: 'touchMove', touchPoints: this.points() } : { type: 'touchEnd', touchPoints: [] });
  }

  async liftAll() {
    this.down.clear();
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  async cancel() {
    this.down.clear();
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  }

  async tap(at) {
    await this.land(90, at);
    await sleep(60);
    await this.lift(90);
  }
}

function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

async function layout(page, viewport) {
  return page.evaluate((view) => {
    const box = document.getElementById('qb-canvas').getBoundingClientRect();
    return {
      controls: window.quillowbrant.touchControls(),
      canvas: { x: box.left + scrollX, y: box.top + scrollY, width: box.width, height: box.height },
      inView: view,
      help: [...document.querySelectorAll('.help')].filter((p) => !p.hidden).map((p) => p.id),
    };
  }, viewport);
}

// Every control present, big enough, on the screen and off the picture.
function checkLayout(where, seen, viewport) {
  const names = ['up', 'down', 'left', 'right', 'fire', 'jump', 'pause'];
  if (!check(seen.controls && names.every((name) => seen.controls[name]),
    `${where}: touchControls() is ${JSON.stringify(seen.controls)}`)) return;
  for (const name of names) {
    const rect = seen.controls[name];
    check(rect.width >= 48 && rect.height >= 48, `${where}: ${name} is ${rect.width}x${rect.height} CSS px`);
    check(!overlaps(rect, seen.canvas), `${where}: ${name} covers the picture`);
    check(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= viewport.width &&
      rect.y + rect.height <= viewport.height, `${where}: ${name} is off the screen: ${JSON.stringify(rect)}`);
  }
  check(seen.canvas.width >= 320, `${where}: the picture is ${seen.canvas.width} CSS px wide`);
  check(JSON.stringify(seen.help) === '["qb-help-touch"]', `${where}: the help shown is ${seen.help}`);
}

// The log's events as [absolute frame, code, kind] (kind 1 down, 2 up).
function events(log) {
  let frame = 0;
  return log.split('\n').slice(7).filter((line) => /^\d+, -?\d+, \d+$/.test(line)).map((line) => {
    const [frames, code, kind] = line.split(', ').map(Number);
    frame += frames;
    return [frame, code, kind];
  });
}

await run(async ({ browser, server }) => {
  const desktop = await openPage(browser, `${server.url}/`);
  await waitState(desktop, 'title');
  check(await desktop.evaluate(() => window.quillowbrant.touchControls()) === null,
    'touch controls on a desktop page');
  check(await desktop.$eval('#qb-pad', (pad) => getComputedStyle(pad).display === 'none'),
    'the pad shows on a desktop page');
  await desktop.close();

  // The device's vibration, counted.
  const page = await openPage(browser, `${server.url}/`, {
    viewport: PORTRAIT,
    before: () => {
      window.vibrations = [];
      Object.defineProperty(Navigator.prototype, 'vibrate',
        { value: (ms) => window.vibrations.push(ms) > 0, configurable: true });
    },
  });
  await waitState(page, 'title');
  const portrait = await layout(page, PORTRAIT);
  checkLayout('portrait', portrait, PORTRAIT);
  const below = portrait.controls && Object.values(portrait.controls)
    .every((rect) => rect.y >= portrait.canvas.y + portrait.canvas.height);
  check(below, 'portrait: a control is not below the picture');
  note(`portrait: the picture ${portrait.canvas.width}x${portrait.canvas.height} CSS px, the controls below it`);
  if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT.replace(/\.png$/, '') + '-portrait.png' });

  const cdp = await page.createCDPSession();
  const fingers = new Fingers(cdp);
  const at = Object.fromEntries(Object.entries(portrait.controls).map(([name, rect]) => [name, centre(rect)]));
  // The pad's corner between the up and right arms.
  const upRight = { x: at.right.x, y: at.up.y };

  // A few frames of play: what a finger did since reaches the game before
  // the next gesture, however busy the machine.
  const frames = async (n) => {
    const now = await page.evaluate(() => window.quillowbrant.frames());
    await page.waitForFunction((until) => window.quillowbrant.frames() >= until, { timeout: 10000, polling: 5 }, now + n);
  };

  await fingers.tap(at.fire);
  await waitState(page, 'play', 10000);
  await sleep(500);
  const wakeLock = await page.evaluate(() => !!navigator.wakeLock);
  if (wakeLock) {
    await page.waitForFunction(() => window.quillowbrant.awake(), { timeout: 5000 }).catch(() => {});
    check(await page.evaluate(() => window.quillowbrant.awake()), 'no wake lock in a live game');
  }

  await fingers.land(1, at.left);
  await frames(4);
  await fingers.slide(1, at.right);
  await frames(4);
  await fingers.lift(1);
  await frames(4);

  await fingers.land(1, upRight);
  await frames(4);
  await fingers.lift(1);
  await frames(4);

  await fingers.land(1, at.left);
  await frames(4);
  await fingers.land(2, at.fire);
  await frames(4);
  await fingers.liftAll();
  await frames(4);

  await fingers.land(3, at.jump);
  await frames(4);
  await fingers.slide(3, { x: at.jump.x, y: portrait.canvas.y + 10 });
  await frames(4);
  await fingers.lift(3);
  await frames(4);

  await fingers.land(4, at.right);
  await frames(4);
  await fingers.land(5, at.fire);
  await frames(4);
  await fingers.cancel();
  await frames(4);

  await fingers.tap(at.pause);
  await waitState(page, 'paused', 5000);
  await sleep(100);
  if (wakeLock) check(!(await page.evaluate(() => window.quillowbrant.awake())), 'the wake lock held while paused');
  await fingers.tap(at.pause);
  await waitState(page, 'play', 5000);
  note('Pause paused and resumed the game');

  await waitState(page, 'result', 180000);
  await sleep(100);
  if (wakeLock) check(!(await page.evaluate(() => window.quillowbrant.awake())), 'the wake lock held on the result screen');
  note(wakeLock ? 'the wake lock: held in play, let go when paused and on the result screen' : 'no Screen Wake Lock here');
  const vibrations = await page.evaluate(() => window.vibrations);
  check(vibrations.length >= 1 && vibrations.every((ms) => ms > 0 && ms <= 100),
    `vibrations on the player's hits: ${JSON.stringify(vibrations)}`);
  const score = await page.evaluate(() => window.quillowbrant.gameOverScore());
  const log = await page.evaluate(() => window.quillowbrant.lastLog());
  const verdict = verifyLog(log);
  check(verdict.startsWith(`verified score=${score} `), `qbreplay --verify of the touched game says: ${verdict}`);
  note(`the game played by touch: ${verdict}`);

  // From the first press of the pad on, the events the game received.
  const all = events(log || '');
  const first = all.findIndex(([, code, kind]) => code === LEFT && kind === 1);
  const seen = all.slice(first);
  const want = [
    [LEFT, 1], [LEFT, 2], [RIGHT, 1, 'same'], [RIGHT, 2],
    [UP, 1], [RIGHT, 1, 'same'], [UP, 2], [RIGHT, 2, 'same'],
    [LEFT, 1], [FIRE, 1], [LEFT, 2], [FIRE, 2, 'same'],
    [JUMP, 1], [JUMP, 2],
    [RIGHT, 1], [FIRE, 1], [RIGHT, 2], [FIRE, 2, 'same'],
  ];
  // 'same': in the frame of the event before it.
  const got = seen.map(([, code, kind]) => [code, kind]);
  check(first >= 0 && JSON.stringify(got) === JSON.stringify(want.map(([c, k]) => [c, k])),
    `the game received ${JSON.stringify(got)}`);
  want.forEach(([, , same], i) => {
    if (same && seen[i] && seen[i - 1]) {
      check(seen[i][0] === seen[i - 1][0], `event ${i} (${want[i]}) came ${seen[i][0] - seen[i - 1][0]} frames after the one before`);
    }
  });
  check(seen[12] && seen[13] && seen[13][0] > seen[12][0], 'the finger sliding off Rise did not let go of it');
  note(`${got.length} button events by touch, as given`);

  await sleep(1500);
  await fingers.tap(at.fire);
  await waitState(page, 'title', 10000);
  note('Fire on the result screen went back to the title');
  // The title's menu by touch: down to EXIT, Fire takes it.
  await fingers.tap(at.down);
  await sleep(100);
  await fingers.tap(at.fire);
  await page.waitForFunction(() => window.quillowbrant.messages().some((m) => m.startsWith('EXIT ends')),
    { timeout: 5000 }).catch(() => {});
  check(await page.evaluate(() => window.quillowbrant.messages().some((m) => m.startsWith('EXIT ends')) &&
    window.quillowbrant.state() === 'title'), 'the pad and Fire did not choose EXIT on the title');

  // Vibration off, remembered as mute is.
  await page.click('#qb-vibrate');
  await page.reload({ waitUntil: 'load' });
  await waitState(page, 'title');
  check(await page.$eval('#qb-vibrate', (b) => b.getAttribute('aria-pressed')) === 'false',
    'vibration off was not remembered');

  await page.keyboard.press('ArrowDown');
  check(await page.evaluate(() => window.quillowbrant.touchControls()) === null, 'a key left the touch controls shown');
  check(await page.$eval('#qb-help-keys', (p) => !p.hidden), 'a key did not bring the keys\' help back');
  await fingers.tap({ x: 20, y: 20 });
  check(await page.evaluate(() => window.quillowbrant.touchControls()) !== null, 'a touch did not show the controls');
  check(page.problems.length === 0, `the page reported: ${page.problems.join(' | ')}`);
  await page.close();

  // A browser of its own, with nothing kept from the game above.
  const fresh = await browser.createBrowserContext();
  const wide = await openPage(fresh, `${server.url}/`, { viewport: LANDSCAPE });
  await waitState(wide, 'title');
  const landscape = await layout(wide, LANDSCAPE);
  checkLayout('landscape', landscape, LANDSCAPE);
  if (landscape.controls) {
    const { canvas, controls } = landscape;
    check(['up', 'down', 'left', 'right'].every((name) => controls[name].x + controls[name].width <= canvas.x),
      'landscape: the pad is not left of the picture');
    check(['fire', 'jump', 'pause'].every((name) => controls[name].x >= canvas.x + canvas.width),
      'landscape: the buttons are not right of the picture');
    note(`landscape: the picture ${canvas.width}x${canvas.height} CSS px between the pad and the buttons`);
  }
  if (SCREENSHOT) await wide.screenshot({ path: SCREENSHOT.replace(/\.png$/, '') + '-landscape.png' });
  // Full screen on a phone; where a browser has none, a sentence says so.
  await wide.click('#qb-fullscreen');
  await wide.waitForFunction(() => document.fullscreenElement &&
    document.fullscreenElement.id === 'quillowbrant', { timeout: 5000 }).catch(() => {});
  const full = await layout(wide, LANDSCAPE);
  check(await wide.evaluate(() => document.fullscreenElement && document.fullscreenElement.id) === 'quillowbrant',
    'the full-screen button did not make the game full screen');
  checkLayout('landscape, full screen', full, LANDSCAPE);
  check(wide.problems.length === 0, `the page reported: ${wide.problems.join(' | ')}`);
  const noFull = await openPage(browser, `${server.url}/`, {
    viewport: PORTRAIT,
    before: () => {
      delete Element.prototype.requestFullscreen;
      delete Element.prototype.webkitRequestFullscreen;
    },
  });
  await waitState(noFull, 'title');
  await noFull.click('#qb-fullscreen');
  const said = await noFull.evaluate(() => window.quillowbrant.messages().join(' '));
  check(/no full screen for a page: add the page to the home screen/.test(said), `without full screen: "${said}"`);
  note(`full screen: the game in full screen; without it: ${said}`);
});
