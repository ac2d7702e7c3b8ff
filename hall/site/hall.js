// SPDX-License-Identifier: MIT
// The hall page's script: uploads a log through the API, follows its
// verification (verdict.js, the play page's code), then redraws the ranking
// from /api/scores. Names only ever reach the page as textContent. Needs
// playtime.js before it.
import { followVerdict, gaveUpSentence, goneSentence } from './verdict.js';

{
  var form = document.getElementById('upload');
  var status = document.getElementById('upload-status');
  var table = document.getElementById('ranking');
  var rows = document.getElementById('ranking-rows');
  var playTime = window.quillowbrantPlayTime;
  function say(text, kind) { status.textContent = text; status.className = 'status ' + (kind || ''); }
  function cell(row, text, kind) {
    var td = document.createElement('td');
    td.className = kind;
    td.textContent = text;
    row.appendChild(td);
    return td;
  }
  function link(href, text) {
    var a = document.createElement('a');
    a.href = href;
    a.textContent = text;
    return a;
  }
  function redraw(mine, verdict) {
    var url = '/api/scores?limit=' + table.dataset.limit + '&offset=' + table.dataset.offset;
    return fetch(url).then(function (r) { return r.json(); }).then(function (page) {
      var fresh = document.createDocumentFragment();
      page.scores.forEach(function (s) {
        var row = document.createElement('tr');
        if (s.id === mine) { row.className = 'mine'; verdict += ' Rank ' + s.rank + '.'; }
        cell(row, String(s.rank), 'rank');
        var name = cell(row, s.name, 'name');
        if (s.live) {
          var mark = document.createElement('span');
          mark.className = 'played-live';
          mark.textContent = 'played live';
          name.append(' ', mark);
        }
        cell(row, s.score.toLocaleString('en-US'), 'score');
        cell(row, playTime(s.frames), 'time');
        cell(row, s.submitted.slice(0, 10), 'date');
        cell(row, '', 'watch').appendChild(link('/watch/' + s.id, 'Watch'));
        cell(row, '', 'log').appendChild(link('/replays/' + s.id + '.log', 'log'));
        fresh.appendChild(row);
      });
      if (page.scores.length) rows.replaceChildren(fresh);
      say(verdict, 'good');
    });
  }
  function follow(id) {
    followVerdict('/api/replays/' + id, {
      waiting: function (state) {
        say(state === 'verifying' ? 'Replaying game #' + id + '\u2026'
                                  : 'Game #' + id + ' waits for its turn\u2026', 'wait');
      },
      verified: function (r) {
        redraw(id, 'Verified: ' + r.score.toLocaleString('en-US') + ' points in ' +
               playTime(r.frames) + '.');
      },
      rejected: function (r) { say('Rejected: ' + r.reason + '.', 'bad'); },
      gone: function () { say(goneSentence(id), 'bad'); },
      gaveUp: function (seconds) { say(gaveUpSentence(id, seconds), 'bad'); },
    });
  }
  form.addEventListener('submit', function (event) {
    event.preventDefault();
    var file = form.elements.log.files[0];
    if (!file) { say('Choose your LASTPLAY.log first.', 'bad'); return; }
    if (file.size > 2097152) { say('That file is larger than 2 MiB: no replay log is.', 'bad'); return; }
    say('Uploading\u2026', 'wait');
    fetch('/api/replays', { method: 'POST', body: new FormData(form) }).then(function (r) {
      return r.json().then(function (body) { return { code: r.status, body: body }; },
                           function () { return { code: r.status, body: {} }; });
    }).then(function (answer) {
      if (answer.code === 202) {
        say('Uploaded as game #' + answer.body.id + '.', 'wait');
        follow(answer.body.id);
      } else if (answer.code === 409) {
        say('This log was uploaded before' +
            (answer.body.id ? ', as game #' + answer.body.id : '') + '.', 'bad');
      } else {
        say(answer.body.error || 'The server answered ' + answer.code + '.', 'bad');
      }
    }, function () { say('The upload did not reach the server.', 'bad'); });
  });
}
