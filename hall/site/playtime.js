// SPDX-License-Identifier: MIT
// Play time as the hall shows it, from frames at the game's 16 ms a frame:
// minutes:seconds.tenths under an hour (the tenths cut), hours:minutes:seconds
// from an hour on. The copy of playTime in hall/page/TimeText.cpp; the
// browser test holds both to tests/hall/play_times.json.
window.quillowbrantPlayTime = function (frames) {
  'use strict';
  var ms = Math.max(0, frames) * 16;
  var s = Math.floor(ms / 1000);
  function two(n) { return (n < 10 ? '0' : '') + n; }
  if (s < 3600) return Math.floor(s / 60) + ':' + two(s % 60) + '.' + Math.floor(ms % 1000 / 100);
  return Math.floor(s / 3600) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60);
};
