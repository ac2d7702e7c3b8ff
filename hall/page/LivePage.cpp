// SPDX-License-Identifier: MIT
#include "page/LivePage.h"

#include "page/HallPage.h"
#include "page/TimeText.h"
#include "page/WatchPage.h"

// Fills in the facts as they stand at the request; the ids mark the cells a script can update
// later. The score shows 0 while none is known, and the buffer starts as a dash because it depends
// on the watcher's page. The final closing div has no partner here: it belongs to the markup from
// gamePageOpening.
std::string renderLivePage(const LiveGame& game, const std::string& gameMarkup) {
    const std::string id = std::to_string(game.id);
    std::string html =
        gamePageOpening(game.name + "'s live game", "/hall/livewatch.js", gameMarkup) + R"html(
<section id="live-facts" aria-label="the game" data-live=")html" +
        id + R"html(">
<h2 id="live-title">Live game )html" +
        id + R"html(</h2>
<dl class="facts">
<dt>Player</dt><dd id="live-name">)html" +
        htmlEscape(game.name) + R"html(</dd>
<dt>Score</dt><dd id="live-score">)html" +
        withThousands(game.score.value_or(0)) + R"html(</dd>
<dt>Play time</dt><dd id="live-time">)html" +
        playTime(game.frames) + R"html(</dd>
<dt>State</dt><dd id="live-state">)html" +
        liveStateName(game.state) + R"html(</dd>
<dt>Behind the player</dt><dd id="live-buffer">-</dd>
</dl>
<p id="live-verdict" class="result" role="status" aria-live="polite"></p>
</section>
</div>
</body>
</html>
)html";
    return html;
}
