// SPDX-License-Identifier: MIT
#include "page/WatchPage.h"

#include "page/HallPage.h"
#include "page/TimeText.h"

// Builds the pages that play a game back in the hall, around markup cut from the browser build's
// index.html. gameMarkup only forms the data-log attribute and leaves the cutting and the checks
// to gameMarkupWith, which reports a failure as text in fault. The markup then goes to
// renderWatchPage, which has gamePageOpening write everything up to and with it, and adds the
// facts, the buttons and the closing tags. renderMissingGame stands apart and needs no markup.
GameMarkup gameMarkup(const std::string& siteIndex, long long id) {
    return gameMarkupWith(siteIndex, " data-log=\"/replays/" + std::to_string(id) + ".log\"");
}

GameMarkup gameMarkupWith(const std::string& siteIndex, const std::string& attributes) {
    const std::string begin = kGameMarkupBegin, end = kGameMarkupEnd;
    const std::size_t first = siteIndex.find(begin), last = siteIndex.find(end);
    GameMarkup found;
    // Missing marks are ruled out first because the later tests calculate with both positions.
    // When both are missing, the fault names the beginning mark.
    if (first == std::string::npos || last == std::string::npos)
        found.fault = "index.html lacks the line " + (first == std::string::npos ? begin : end);
    else if (siteIndex.find(begin, first + 1) != std::string::npos ||
             siteIndex.find(end, last + 1) != std::string::npos)
        found.fault = "index.html holds the game's markup marks more than once";
    else if (last < first)
        found.fault = "index.html has the end of the game's markup before its beginning";
    if (!found.fault.empty()) return found;
    // By now the beginning mark stands before the end mark, and the two texts cannot overlap, so
    // this length cannot wrap below zero.
    std::string markup = siteIndex.substr(first + begin.size(), last - first - begin.size());
    const std::size_t main = markup.find_first_not_of(" \t\r\n");
    // The character after the tag name must be a blank or the closing bracket, so an element whose
    // name merely starts with main is refused. The size test keeps markup[main + 5] in range.
    const bool startsWithMain = main != std::string::npos &&
                                markup.compare(main, 5, "<main") == 0 && main + 5 < markup.size() &&
                                std::string(" \t\r\n>").find(markup[main + 5]) != std::string::npos;
    if (!startsWithMain) {
        found.fault = "the game's markup in index.html does not begin with its <main> element";
        return found;
    }
    // Without its leading blank the first attribute would fuse with the tag name.
    markup.insert(main + 5, attributes);
    // The insertion lies behind main, so main still holds; the end is searched only now, in the
    // lengthened text. With main at 1 and the last visible character at 9, 9 + 1 - 1 = 9
    // characters are kept.
    found.markup = markup.substr(main, markup.find_last_not_of(" \t\r\n") + 1 - main);
    return found;
}

// The result ends inside the open body and the watch-layout div, so the caller has to close both,
// as renderWatchPage does.
std::string gamePageOpening(const std::string& title, const std::string& script,
                            const std::string& gameMarkup) {
    // The game's own stylesheet first, so that the hall's one has the last word.
    return pageHead(title + " \u00b7 quillowbrant hall of fame", "/play/page.css") +
           R"html(<script src="/play/quillowbrant.js" defer></script>
<script type="module" src="/play/page.js"></script>
<script type="module" src=")html" +
           script + R"html("></script>
</head>
<body class="watch">
<header>
<h1>quillowbrant <span>hall of fame</span></h1>
<nav class="top"><a class="back" href="/">&larr; the ranking</a><a href="/play/">play a game</a></nav>
</header>
<div class="watch-layout">
)html" + gameMarkup;
}

std::string renderWatchPage(const ReplayRecord& replay, const std::string& gameMarkup) {
    const std::string id = std::to_string(replay.id);
    // A missing score or frame count is shown as 0, but a missing rank as a dash.
    const long long score = replay.score.value_or(0);
    const long long frames = replay.frames.value_or(0);
    const std::string name = htmlEscape(replay.name);
    // The data attributes carry plain digits for scripts, while the visible score goes through
    // withThousands.
    std::string html = gamePageOpening(replay.name + "'s game", "/hall/watch.js", gameMarkup) +
                       R"html(
<section id="watch-facts" aria-label="the game" data-id=")html" +
                       id + "\" data-score=\"" + std::to_string(score) + "\" data-frames=\"" +
                       std::to_string(frames) + R"html(">
<h2>Game #)html" + id +
                       R"html(</h2>
<dl class="facts">
<dt>Player</dt><dd id="watch-name">)html" +
                       name + R"html(</dd>
<dt>Score</dt><dd id="watch-score">)html" +
                       withThousands(score) + R"html(</dd>
<dt>Rank</dt><dd id="watch-rank">)html" +
                       (replay.rank ? std::to_string(*replay.rank) : std::string("-")) +
                       R"html(</dd>
<dt>Play time</dt><dd id="watch-time">)html" +
                       playTime(frames) + R"html(</dd>
</dl>
<div class="buttons">
<button type="button" id="watch-pause">Pause (P)</button>
<button type="button" id="watch-fast" aria-pressed="false">Fast-forward (F)</button>
<button type="button" id="watch-again">Start again</button>
</div>
<p id="watch-result" class="result" role="status" hidden>At game over the game scored
<strong id="watch-game-score"></strong>; the hall verified <strong>)html" +
                       withThousands(score) + R"html(</strong>: <span id="watch-match"></span>.</p>
<p class="hint"><a href="/replays/)html" +
                       id + R"html(.log">Download the log</a> to watch it in the game.</p>
</section>
</div>
</body>
</html>
)html";
    return html;
}

std::string renderMissingGame(const std::string& why) {
    // pageHead leaves the head element open, so it is closed here.
    std::string html = pageHead("No such game \u00b7 quillowbrant hall of fame");
    html += R"html(</head>
<body>
<header>
<h1>quillowbrant <span>hall of fame</span></h1>
</header>
<main>
<section>
<h2>No game to watch here</h2>
<p id="missing">)html" +
            htmlEscape(why) + R"html(</p>
<p><a class="back" href="/">&larr; back to the ranking</a></p>
</section>
</main>
</body>
</html>
)html";
    return html;
}
