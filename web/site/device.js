// SPDX-License-Identifier: MIT
// What the page asks of the device: the screen kept from dimming while a
// live game runs (the Screen Wake Lock, where the browser has it; let go
// on pause, on the result screen and when the page is hidden, where the
// browser lets go itself), and a short vibration when the player is hit,
// where the browser allows it, unless the player switched it off (a
// setting remembered like mute).
const VIBRATE_KEY = 'quillowbrant.vibrate';
const HIT_MS = 40;

// A refused request is asked again this long after.
const RETRY_MS = 5000;
let lock = null;
let asking = false;
let refusedAt = -Infinity;
let vibrateOn = true;
try {
  vibrateOn = localStorage.getItem(VIBRATE_KEY) !== '0';
} catch (error) {
  vibrateOn = true;
}

// Called every animation frame with whether a live game is being played.
export function keepAwake(live) {
  const wanted = live && !document.hidden;
  if (wanted && !lock && !asking && navigator.wakeLock &&
      performance.now() - refusedAt > RETRY_MS) {
    asking = true;
    navigator.wakeLock.request('screen').then((got) => {
      asking = false;
      lock = got;
      got.addEventListener('release', () => {
        if (lock === got) lock = null;
      });
    }, () => {
      // Refused (no user gesture yet, a battery saver): asked again later.
      asking = false;
      refusedAt = performance.now();
    });
  } else if (!wanted && lock) {
    const held = lock;
    lock = null;
    held.release().catch(() => {});
  }
}

export const awake = () => lock !== null;

export const canVibrate = () => typeof navigator.vibrate === 'function';

export function hit() {
  if (vibrateOn && canVibrate()) navigator.vibrate(HIT_MS);
}

export const vibrates = () => vibrateOn;

export function toggleVibration() {
  vibrateOn = !vibrateOn;
  try {
    localStorage.setItem(VIBRATE_KEY, vibrateOn ? '1' : '0');
  } catch (error) {
    // A browser without storage forgets the choice with the page.
  }
  return vibrateOn;
}
