// SPDX-License-Identifier: MIT
// How the watch page finds the game's markup in the browser build's
// index.html: exactly what stands between its two marks, whatever the
// <main> element's attributes, with the game's log as its data-log; a page
// without a mark, with one twice, with the end first or with other markup
// first gives no markup and says why. The committed web/site/index.html
// keeps the seam.
#include "page/WatchPage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {
const std::string kBegin = kGameMarkupBegin, kEnd = kGameMarkupEnd;

TEST(WatchPageTest, TheGameMarkupIsWhatStandsBetweenTheMarks) {
    const std::string page =
        "<head><script src=\"page.js\"></script></head><body>\n" + kBegin +
        "\n  <main class=\"game\" id=\"quillowbrant\">\n<canvas id=\"qb-canvas\">"
        "</canvas>\n</main>\n" +
        kEnd + "\n<p>after</p></body>";
    const GameMarkup found = gameMarkup(page, 7);
    EXPECT_EQ(found.fault, "");
    EXPECT_EQ(found.markup,
              "<main data-log=\"/replays/7.log\" class=\"game\" id=\"quillowbrant\">\n"
              "<canvas id=\"qb-canvas\"></canvas>\n</main>");
}

TEST(WatchPageTest, APageThatBreaksTheSeamGivesNoMarkupAndSaysWhy) {
    const std::string main = "<main id=\"quillowbrant\"></main>";
    const struct {
        std::string page;
        const char* fault;
    } cases[] = {
        {main, "lacks the line <!-- quillowbrant game markup -->"},
        {kBegin + main, "lacks the line <!-- end of quillowbrant game markup -->"},
        {kBegin + main + kEnd + kBegin + main + kEnd, "more than once"},
        {kBegin + main + kEnd + kEnd, "more than once"},
        {kEnd + main + kBegin, "before its beginning"},
        {kBegin + "<div></div>" + main + kEnd, "does not begin with its <main> element"},
        {kBegin + "<mainframe></mainframe>" + kEnd, "does not begin with its <main> element"},
        {kBegin + kEnd, "does not begin with its <main> element"},
    };
    for (const auto& [page, fault] : cases) {
        const GameMarkup found = gameMarkup(page, 1);
        EXPECT_EQ(found.markup, "") << page;
        EXPECT_NE(found.fault.find(fault), std::string::npos) << page << ": " << found.fault;
    }
}

TEST(WatchPageTest, TheBrowserBuildsPageKeepsTheSeam) {
    std::ifstream in(QB_TEST_SOURCE_DIR "/../web/site/index.html");
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    const GameMarkup found = gameMarkup(page, 1);
    EXPECT_EQ(found.fault, "");
    for (const char* id : {"id=\"quillowbrant\"", "id=\"qb-canvas\"", "id=\"qb-message\""})
        EXPECT_NE(found.markup.find(id), std::string::npos) << id;
    EXPECT_EQ(found.markup.find("<script"), std::string::npos);
}
} // namespace
