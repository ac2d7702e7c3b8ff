// SPDX-License-Identifier: MIT
#include "page/HallPage.h"

#include "page/TimeText.h"

// Works on the decimal text, so the smallest long long needs no negation, which would overflow.
std::string withThousands(long long n) {
    const std::string digits = std::to_string(n);
    const std::size_t sign = n < 0 ? 1 : 0;
    std::string out = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 has 6 left before
        // the 2 and 3 before the 5, giving "1,234,567". Testing i > sign keeps -123 from becoming
        // "-,123".
        if (i > sign && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

// The cells must keep the order of the header row in renderHallPage, and both leave out the Watch
// column when inPage is false. The name is the one free text in a row, so it is the one escaped.
void appendRows(std::string& html, const ScorePage& page, bool inPage) {
    if (page.scores.empty()) {
        html += "<tr><td class=\"empty\" colspan=\"7\">No verified game yet: upload yours and "
                "be the first.</td></tr>\n";
        return;
    }
    for (const RankedReplay& entry : page.scores) {
        const std::string id = std::to_string(entry.id);
        html += "<tr><td class=\"rank\">" + std::to_string(entry.rank) + "</td>";
        html += "<td class=\"name\">" + htmlEscape(entry.name) +
                (entry.playedLive ? " <span class=\"played-live\">played live</span>" : "") +
                "</td>";
        html += "<td class=\"score\">" + withThousands(entry.score) + "</td>";
        html += "<td class=\"time\">" + playTime(entry.frames) + "</td>";
        // The first ten characters of the ISO text are its date, "2026-12-15".
        html += "<td class=\"date\">" + isoUtc(entry.submittedMs).substr(0, 10) + "</td>";
        if (inPage) html += "<td class=\"watch\"><a href=\"/watch/" + id + "\">Watch</a></td>";
        html += "<td class=\"log\"><a href=\"/replays/" + id + ".log\">log</a></td></tr>\n";
    }
}

// With 120 games and 50 a page, offset 50 links back to 0 and on to 100; at 100 there is no
// further link, since 150 is past the total.
void appendPaging(std::string& html, const ScorePage& page, long long offset, long long size) {
    // A page past the start keeps its navigation even when all games would fit on one page, so
    // that there is a way back.
    if (offset == 0 && page.total <= size) return;
    html += "<nav class=\"pages\">";
    // An offset typed into the address need not be a multiple of size: 30 with 50 a page links to
    // 0, not to -20.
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

// Each input character is handled once, so the ampersand of an entity just written is not escaped
// again. Bytes of longer UTF-8 characters equal none of the five and pass unchanged. Text that is
// already escaped would be escaped twice, so call this once, where the text enters the HTML.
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

// The string is built on the first call and lives until the program ends, so the reference stays
// valid. The form-action, base-uri and frame-ancestors rules are spelled out because default-src
// does not cover them. The data: source for images admits the empty icon that pageHead links.
const std::string& hallPagePolicy() {
    static const std::string policy =
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
        "img-src 'self' data:; connect-src 'self'; object-src 'none'; form-action 'self'; "
        "base-uri 'none'; frame-ancestors 'none'";
    return policy;
}

// The title is escaped here but firstStyle goes in as it is, so it must be a path fit for a quoted
// attribute. The caller adds its scripts and closes the head.
std::string pageHead(const std::string& title, const std::string& firstStyle) {
    std::string html = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)html";
    html += htmlEscape(title);
    // The empty data: icon keeps browsers from asking for /favicon.ico.
    html += "</title>\n<link rel=\"icon\" href=\"data:,\">\n";
    // It comes before hall.css, so that the hall's rule wins where two are equally specific.
    if (!firstStyle.empty()) html += "<link rel=\"stylesheet\" href=\"" + firstStyle + "\">\n";
    html += "<link rel=\"stylesheet\" href=\"/hall/hall.css\">\n";
    return html;
}

// Builds the page in one string from top to bottom. Each inPage test adds or drops something that
// needs the browser build, and the table's header and rows must agree on it.
std::string renderHallPage(const ScorePage& page, long long offset, long long pageSize, bool inPage,
                           const std::vector<LiveGame>& live) {
    std::string html = pageHead("quillowbrant \u00b7 hall of fame");
    // A deferred script and a module both wait for the parsed document and run in the order
    // written, so playtime.js has run before hall.js starts.
    html += R"html(<script src="/hall/playtime.js" defer></script>
<script type="module" src="/hall/hall.js"></script>
</head>
<body>
<header>
<h1>quillowbrant <span>hall of fame</span></h1>
<p class="lead">Every game ranked here was played again by this server, press by press, with
the game's own code, and ended with the score its log claims.)html";
    if (inPage)
        html += " Watch any of them here, or <a href=\"/play/\" id=\"play-link\">play a game "
                "in your browser</a> and send it in.";
    html += R"html(</p>
</header>
<main>
)html";
    // With no live game the whole section is left out, the ul with its id included.
    if (inPage && !live.empty()) {
        html += "<section class=\"live-now\" aria-labelledby=\"live-title\">\n<h2 "
                "id=\"live-title\">Live now</h2>\n<ul id=\"live-now\">\n";
        for (const LiveGame& game : live) {
            const std::string id = std::to_string(game.id);
            // A game whose score is not known yet shows 0 points.
            html += "<li data-live=\"" + id + "\"><span class=\"name\">" + htmlEscape(game.name) +
                    "</span> <span class=\"time\">" + playTime(game.frames) +
                    "</span> <span class=\"score\">" + withThousands(game.scoreSoFar().value_or(0)) +
                    " points so far</span> <a href=\"/live/" + id + "\">Watch</a></li>\n";
        }
        html += "</ul>\n</section>\n";
    }
    html += R"html(<section class="ranking" aria-labelledby="ranking-title">
<h2 id="ranking-title">Ranking</h2>
<div class="table-wrap">
<table id="ranking" data-offset=")html";
    // The table carries the offset and page size it was rendered with, as data for scripts.
    html += std::to_string(offset) + "\" data-limit=\"" + std::to_string(pageSize) + "\">\n";
    html += "<thead><tr><th class=\"rank\">#</th><th class=\"name\">Name</th>"
            "<th class=\"score\">Score</th><th class=\"time\">Time</th>"
            "<th class=\"date\">Date</th>";
    if (inPage) html += "<th class=\"watch\">Watch</th>";
    html += "<th class=\"log\">Log</th></tr></thead>\n<tbody id=\"ranking-rows\">\n";
    appendRows(html, page, inPage);
    html += "</tbody>\n</table>\n</div>\n";
    appendPaging(html, page, offset, pageSize);
    // The form also works without the script, as a plain multipart post. Its field names, name and
    // log, are the two that checkUpload takes, and the limits set here are a help in the browser,
    // not a replacement for that check.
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
)html";
    if (inPage)
        html += R"html(<p>Every game in the ranking plays back in this page: follow its
<strong>Watch</strong> link. P pauses, F fast-forwards.</p>
<p><a href="/play/">Play in your browser</a>: after a game the page offers to send it here.</p>
<p class="hint">Or download a log and name it on the game's command line:
<code>quillowbrant FILE</code></p>
)html";
    else
        html +=
            R"html(<p>Download a log from the ranking and name it on the game's command line:</p>
<pre><code>quillowbrant FILE</code></pre>
<p class="hint">The game skips its menu and plays the log back exactly as it was played,
with a blinking <code>REPLAY</code> caption; your own high score stays as it was.</p>
)html";
    html += R"html(</section>
</main>
<footer>Scores are the score at game over, as the log proves it; play time is the game's own
clock, 16&nbsp;ms a frame.</footer>
</body>
</html>
)html";
    return html;
}
