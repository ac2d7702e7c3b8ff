// SPDX-License-Identifier: MIT
// The watch page's buttons around the browser build's page (/play/page.js),
// through the game's own module (/play/game.js, the one the page runs):
// pause (as P does), fast-forward (as F held, until pressed again) and
// start again; and, once the replay reaches its result screen, the score the
// game ended with beside the score the hall verified, which must be equal.
// The facts come from the server-rendered #watch-facts element.
import { game } from '/play/game.js';

game.started().then(function () {
  var facts = document.getElementById('watch-facts');
  var pause = document.getElementById('watch-pause');
  var fast = document.getElementById('watch-fast');
  var again = document.getElementById('watch-again');
  var result = document.getElementById('watch-result');
  var ended = document.getElementById('watch-game-score');
  var verdict = document.getElementById('watch-match');
  var verified = Number(facts.dataset.score);
  function setFast(on) {
    if ((fast.getAttribute('aria-pressed') === 'true') === on) return;
    fast.setAttribute('aria-pressed', String(on));
    game.fastForward(on);
  }
  pause.addEventListener('click', function () { game.togglePause(); });
  fast.addEventListener('click', function () {
    setFast(fast.getAttribute('aria-pressed') !== 'true');
  });
  again.addEventListener('click', function () {
    result.hidden = true;
    game.replayAgain();
  });

  function look() {
    var state = game.state();
    pause.textContent = state === 'paused' ? 'Go on (P)' : 'Pause (P)';
    var score = game.gameOverScore();
    if (state === 'result' && score !== null && result.hidden) {
      setFast(false);
      ended.textContent = score.toLocaleString('en-US');
      var same = score === verified;
      verdict.textContent = same ? 'equal, as verified' : 'not the verified score';
      verdict.className = same ? 'good' : 'bad';
      result.dataset.match = same ? 'yes' : 'no';
      result.hidden = false;
    }
  }
  setInterval(look, 250);
});
