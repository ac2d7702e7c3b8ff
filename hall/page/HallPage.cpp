// SPDX-License-Identifier: MIT
#include "page/HallPage.h"

#include "store/ContentHash.h"
#include "page/TimeText.h"

namespace {
// Warm colours of the game's own palette on its dark maroon; one column on a
// phone, the ranking beside the form from 52em on.
constexpr const char* kStyle = R"css(
:root { --bg: #1c0a0c; --panel: #2b1215; --line: #4a2327; --text: #f6ece4; --dim: #c4a9a0;
  --gold: #ffd23f; --red: #ff5a4e; --green: #7ddf64; }
* { box-sizing: border-box; }
html { background: var(--bg); color: var(--text); font: 16px/1.5 system-ui, -apple-system,
  "Segoe UI", Roboto, "DejaVu Sans", sans-serif; }
body { margin: 0 auto; max-width: 72em; padding: 1.25em 1em 2em; }
header h1 { margin: 0; font-size: 2em; letter-spacing: .02em; color: var(--gold);
  text-shadow: 0 0 .35em rgba(255, 90, 78, .65); }
header h1 span { color: var(--text); font-weight: 400; text-shadow: none; }
.lead { color: var(--dim); margin: .3em 0 1.2em; max-width: 46em; }
main { display: grid; gap: 1.25em; }
@media (min-width: 52em) { main { grid-template-columns: minmax(0, 1.7fr) minmax(0, 1fr); }
  .ranking { grid-row: span 2; align-self: start; } }
section { background: var(--panel); border: 1px solid var(--line); border-radius: .6em;
  padding: 1em 1.1em; }
h2 { margin: 0 0 .6em; font-size: 1.15em; color: var(--gold); }
.table-wrap { overflow-x: auto; }
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { padding: .45em .5em; text-align: left; border-bottom: 1px solid var(--line);
  white-space: nowrap; }
th { color: var(--dim); font-weight: 600; font-size: .85em; text-transform: uppercase;
  letter-spacing: .05em; }
td.name { white-space: normal; overflow-wrap: anywhere; min-width: 6em; }
.rank, .score, .time { text-align: right; }
td.rank { color: var(--gold); font-weight: 700; }
td.score { font-weight: 700; }
tr.mine td { background: rgba(125, 223, 100, .14); }
tbody tr:first-child td.rank { color: var(--red); }
td.empty { color: var(--dim); text-align: center; padding: 1.5em; white-space: normal; }
a { color: var(--gold); }
.pages { display: flex; justify-content: space-between; margin-top: .8em; }
form { display: grid; gap: .8em; }
label { display: grid; gap: .3em; color: var(--dim); font-size: .95em; }
input { font: inherit; color: var(--text); background: var(--bg); border: 1px solid var(--line);
  border-radius: .4em; padding: .5em .6em; width: 100%; }
input[type=file] { padding: .4em; }
button { font: inherit; font-weight: 700; color: var(--bg); background: var(--gold); border: 0;
  border-radius: .4em; padding: .6em 1em; cursor: pointer; }
button:hover, button:focus-visible { background: #ffe27a; }
.status { margin: 0; min-height: 1.5em; }
.status.good { color: var(--green); } .status.bad { color: var(--red); }
.status.wait { color: var(--gold); }
code, pre { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
pre { background: var(--bg); border: 1px solid var(--line); border-radius: .4em;
  padding: .6em .8em; overflow-x: auto; }
.hint, footer { color: var(--dim); font-size: .9em; }
footer { margin-top: 1.5em; }
@media (max-width: 30em) { th.date, td.date { display: none; } body { padding: 1em .6em; } }
)css";

// Uploads through the API, follows the verification, then redraws the
// ranking from /api/scores; names only ever reach the page as textContent.
constexpr const char* kScript = R"js(
(function () {
  'use strict';
  var form = document.getElementById('upload');
  var status = document.getElementById('upload-status');
  var table = document.getElementById('ranking');
  var rows = document.getElementById('ranking-rows');
  function say(text, kind) { status.textContent = text; status.className = 'status ' + (kind || ''); }
  function playTime(frames) {
    var ms = Math.max(0, frames) * 16, s = Math.floor(ms / 1000);
    function two(n) { return (n < 10 ? '0' : '') + n; }
    if (s < 3600) return Math.floor(s / 60) + ':' + two(s % 60) + '.' + Math.floor(ms % 1000 / 100);
    return Math.floor(s / 3600) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60);
  }
  function cell(row, text, kind) {
    var td = document.createElement('td');
    td.className = kind;
    td.textContent = text;
    row.appendChild(td);
    return td;
  }
  function redraw(mine, verdict) {
    var url = '/api/scores?limit=' + table.dataset.limit + '&offset=' + table.dataset.offset;
    return fetch(url).then(function (r) { return r.json(); }).then(function (page) {
      var fresh = document.createDocumentFragment();
      page.scores.forEach(function (s) {
        var row = document.createElement('tr');
        if (s.id === mine) { row.className = 'mine'; verdict += ' Rank ' + s.rank + '.'; }
        cell(row, String(s.rank), 'rank');
        cell(row, s.name, 'name');
        cell(row, s.score.toLocaleString('en-US'), 'score');
        cell(row, playTime(s.frames), 'time');
        cell(row, s.submitted.slice(0, 10), 'date');
        var link = document.createElement('a');
        link.href = '/replays/' + s.id + '.log';
        link.textContent = 'log';
        cell(row, '', 'log').appendChild(link);
        fresh.appendChild(row);
      });
      if (page.scores.length) rows.replaceChildren(fresh);
      say(verdict, 'good');
    });
  }
  function follow(id) {
    fetch('/api/replays/' + id).then(function (r) { return r.json(); }).then(function (r) {
      if (r.status === 'verified') {
        redraw(id, 'Verified: ' + r.score.toLocaleString('en-US') + ' points in ' +
               playTime(r.frames) + '.');
      } else if (r.status === 'rejected') {
        say('Rejected: ' + r.reason + '.', 'bad');
      } else {
        say(r.status === 'verifying' ? 'Replaying game #' + id + '\u2026'
                                     : 'Game #' + id + ' waits for its turn\u2026', 'wait');
        setTimeout(function () { follow(id); }, 600);
      }
    }, function () { setTimeout(function () { follow(id); }, 2000); });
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
        say('This log was uploaded before, as game #' + answer.body.id + '.', 'bad');
      } else {
        say(answer.body.error || 'The server answered ' + answer.code + '.', 'bad');
      }
    }, function () { say('The upload did not reach the server.', 'bad'); });
  });
})();
)js";

std::string withThousands(long long n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > (n < 0 ? 1 : 0); at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

void appendRows(std::string& html, const ScorePage& page) {
    if (page.scores.empty()) {
        html += "<tr><td class=\"empty\" colspan=\"6\">No verified game yet: upload yours and "
                "be the first.</td></tr>\n";
        return;
    }
    for (const RankedReplay& entry : page.scores) {
        const std::string id = std::to_string(entry.id);
        html += "<tr><td class=\"rank\">" + std::to_string(entry.rank) + "</td>";
        html += "<td class=\"name\">" + htmlEscape(entry.name) + "</td>";
        html += "<td class=\"score\">" + withThousands(entry.score) + "</td>";
        html += "<td class=\"time\">" + playTime(entry.frames) + "</td>";
        html += "<td class=\"date\">" + isoUtc(entry.submittedMs).substr(0, 10) + "</td>";
        html += "<td class=\"log\"><a href=\"/replays/" + id + ".log\">log</a></td></tr>\n";
    }
}

void appendPaging(std::string& html, const ScorePage& page, long long offset, long long size) {
    if (offset == 0 && page.total <= size) return;
    html += "<nav class=\"pages\">";
    if (offset > 0)
        html += "<a href=\"/?offset=" + std::to_string(offset > size ? offset - size : 0) +
                "\">&larr; better games</a>";
    else
        html += "<span></span>";
    if (offset + size < page.total)
        html += "<a href=\"/?offset=" + std::to_string(offset + size) + "\">more games &rarr;</a>";
    html += "</nav>\n";
}
} // namespace

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

const std::string& hallPagePolicy() {
    static const std::string policy = "default-src 'none'; style-src " + policyHash(kStyle) +
                                      "; script-src " + policyHash(kScript) +
                                      "; connect-src 'self'; img-src 'self' data:; "
                                      "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
    return policy;
}

std::string renderHallPage(const ScorePage& page, long long offset, long long pageSize) {
    std::string html = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>quillowbrant &middot; hall of fame</title>
<link rel="icon" href="data:,">
<style>)html";
    html += kStyle;
    html += R"html(</style>
</head>
<body>
<header>
<h1>quillowbrant <span>hall of fame</span></h1>
<p class="lead">Every game ranked here was played again by this server, press by press, with
the game's own code, and ended with the score its log claims.</p>
</header>
<main>
<section class="ranking" aria-labelledby="ranking-title">
<h2 id="ranking-title">Ranking</h2>
<div class="table-wrap">
<table id="ranking" data-offset=")html";
    html += std::to_string(offset) + "\" data-limit=\"" + std::to_string(pageSize) + "\">\n";
    html += "<thead><tr><th class=\"rank\">#</th><th class=\"name\">Name</th>"
            "<th class=\"score\">Score</th><th class=\"time\">Time</th>"
            "<th class=\"date\">Date</th><th class=\"log\">Log</th></tr></thead>\n"
            "<tbody id=\"ranking-rows\">\n";
    appendRows(html, page);
    html += "</tbody>\n</table>\n</div>\n";
    appendPaging(html, page, offset, pageSize);
    html += R"html(</section>
<section class="upload" aria-labelledby="upload-title">
<h2 id="upload-title">Upload your game</h2>
<form id="upload" method="post" action="/api/replays" enctype="multipart/form-data">
<label>Your name (1 to 24 characters)
<input name="name" maxlength="24" required autocomplete="nickname"></label>
<label>Replay log
<input type="file" name="log" accept=".log,text/plain" required></label>
<button type="submit">Upload and verify</button>
<p id="upload-status" class="status" role="status" aria-live="polite"></p>
</form>
<p class="hint">The game saves every game you play to the end as <code>LASTPLAY.log</code>,
in <code>~/.local/share/quillowbrant/</code> when it is installed, else beside the program;
copy it before your next game replaces it. Logs up to 2&nbsp;MiB.</p>
</section>
<section class="watch" aria-labelledby="watch-title">
<h2 id="watch-title">Watch a game</h2>
<p>Download a log from the ranking and name it on the game's command line:</p>
<pre><code>quillowbrant FILE</code></pre>
<p class="hint">The game skips its menu and plays the log back exactly as it was played,
with a blinking <code>REPLAY</code> caption; your own high score stays as it was.</p>
</section>
</main>
<footer>Scores are the score at game over, as the log proves it; play time is the game's own
clock, 16&nbsp;ms a frame.</footer>
<script>)html";
    html += kScript;
    html += "</script>\n</body>\n</html>\n";
    return html;
}
