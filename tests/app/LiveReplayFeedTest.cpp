// SPDX-License-Identifier: MIT
// The committed game (2434 frames, 800 points) as a live stream: its events
// fed in batches while it replays give the verdict of the whole log, the
// replay waits at each batch's edge, and a stream that is cut, goes
// backwards or ends with another score is rejected with its reason.
#include "app/LiveReplayFeed.h"
#include "app/ReplayVerification.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
const fs::path kCommittedLog = fs::path(QB_TEST_SOURCE_DIR) / "tools/replay/seed42.log";
const fs::path kDataDir = fs::path(QB_GAME_DIR) / "data";

struct Stream {
    std::vector<std::string> header; // the log's header lines
    std::vector<LiveFeedEvent> events;
    long long lastFrame = 0;
};

Stream readStream(const fs::path& path) {
    std::ifstream in(path);
    Stream stream;
    std::string line;
    for (int i = 0; i < 7 && std::getline(in, line); ++i) stream.header.push_back(line);
    long long frame = 0;
    int gap = 0, code = 0, kind = 0;
    while (std::getline(in, line) &&
           std::sscanf(line.c_str(), "%d, %d, %d", &gap, &code, &kind) == 3) {
        frame += gap;
        stream.events.push_back({frame, code, kind});
    }
    stream.lastFrame = frame;
    return stream;
}

// The log a live check starts from: the header and the events before completeTo.
std::string startingLog(const Stream& stream, long long completeTo, long long& lastEventFrame,
                        std::size_t& count) {
    std::string events;
    long long previous = 0;
    count = 0;
    for (const LiveFeedEvent& event : stream.events) {
        if (event.frame >= completeTo) break;
        events += std::to_string(event.frame - previous) + ", " + std::to_string(event.code) +
                  ", " + std::to_string(event.kind) + "\n";
        previous = event.frame;
        ++count;
    }
    lastEventFrame = previous;
    std::string text;
    for (std::size_t i = 0; i < stream.header.size(); ++i)
        text += (i == 1 ? "length: " + std::to_string(count) : stream.header[i]) + "\n";
    return text + events;
}

// Batches of `every` frames after the starting log's, then the end with score.
struct BatchSource {
    BatchSource(const Stream& stream, long long every, int score, long long cutAt = -1)
        : stream(stream), every(every), score(score), cutAt(cutAt) {}
    const Stream& stream;
    long long every;
    int score;
    long long cutAt; // the source is gone once complete to this frame
    std::size_t next = 0;
    long long completeTo = 0;
    std::vector<long long> asked; // completeTo each time the replay asked for more
    bool operator()(LiveFeedStep& step) {
        asked.push_back(completeTo);
        if (cutAt >= 0 && completeTo >= cutAt) return false;
        if (completeTo > stream.lastFrame) {
            step.end = true;
            step.logScore = score;
            return true;
        }
        completeTo += every;
        while (next < stream.events.size() && stream.events[next].frame < completeTo)
            step.events.push_back(stream.events[next++]);
        step.completeTo = completeTo;
        return true;
    }
};

struct LiveReplayFeedTest : testing::Test {
    fs::path tmp;
    fs::path header;
    Stream stream;
    long long lastEventFrame = 0;
    // The starting log for source, complete to its first batch.
    LiveReplayFeed feedFor(BatchSource& source, LiveReplayFeed::Progress progress = {}) {
        source.completeTo = source.every;
        std::ofstream(header, std::ios::binary)
            << startingLog(stream, source.completeTo, lastEventFrame, source.next);
        return LiveReplayFeed(
            source.completeTo, lastEventFrame,
            [&source](LiveFeedStep& step) { return source(step); }, std::move(progress));
    }
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
        tmp = fs::temp_directory_path() / ("qb_feed_test_" + std::to_string(getpid()));
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        stream = readStream(kCommittedLog);
        header = tmp / "live.log";
    }
    void TearDown() override { fs::remove_all(tmp); }
};
} // namespace

TEST_F(LiveReplayFeedTest, AStreamFedInBatchesIsVerifiedAsItsWholeLog) {
    ASSERT_EQ(stream.events.size(), 401u);
    for (const long long every : {60LL, 1LL, 100000LL}) {
        SCOPED_TRACE(every);
        resetSettings();
        BatchSource source(stream, every, 800);
        std::vector<std::pair<long long, int>> progress;
        LiveReplayFeed feed = feedFor(source, [&](long long frames, int score) {
            progress.push_back({frames, score});
        });
        const ReplayVerdict verdict = verifyReplayLog(header, kDataDir, 432000, &feed);
        EXPECT_TRUE(verdict.verified) << verdict.reason;
        EXPECT_EQ(verdict.score, 800);
        EXPECT_EQ(verdict.frames, 2434);
        EXPECT_TRUE(feed.ended());
        // The replay asked for more exactly at each batch's edge, never past it.
        // The last report is the game over's, past the stream's last event.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().second, 800);
        EXPECT_GE(progress.back().first, stream.lastFrame);
        for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
            EXPECT_EQ(progress[i].first, source.asked[i]);
            if (i > 0) {
                EXPECT_GE(progress[i].second, progress[i - 1].second);
            }
        }
    }
}

TEST_F(LiveReplayFeedTest, AStreamThatCannotBeTheGameIsRejectedWithItsReason) {
    {
        SCOPED_TRACE("cut halfway");
        BatchSource source(stream, 60, 800, 1200);
        LiveReplayFeed feed = feedFor(source);
        const ReplayVerdict verdict = verifyReplayLog(header, kDataDir, 432000, &feed);
        EXPECT_EQ(verdict.reason, "the stream ended before its game");
        EXPECT_FALSE(verdict.verified);
        EXPECT_EQ(verdict.frames, 1200);
    }
    {
        SCOPED_TRACE("another score at the end");
        resetSettings();
        BatchSource source(stream, 60, 900);
        LiveReplayFeed feed = feedFor(source);
        EXPECT_EQ(verifyReplayLog(header, kDataDir, 432000, &feed).reason,
                  "the log says 900, its game scores 800");
    }
    {
        SCOPED_TRACE("frames going backwards");
        resetSettings();
        int calls = 0;
        std::size_t count = 0;
        std::ofstream(header, std::ios::binary) << startingLog(stream, 1, lastEventFrame, count);
        LiveReplayFeed feed(1, 0,
                            [&](LiveFeedStep& step) {
                                step.completeTo = 100;
                                if (++calls == 2) step.events.push_back({50, 26, 1});
                                return true;
                            },
                            {});
        EXPECT_EQ(verifyReplayLog(header, kDataDir, 432000, &feed).reason,
                  "the stream's frames went backwards");
    }
    {
        SCOPED_TRACE("the frame cap comes first");
        resetSettings();
        BatchSource source(stream, 60, 800);
        LiveReplayFeed feed = feedFor(source);
        EXPECT_EQ(verifyReplayLog(header, kDataDir, 1000, &feed).reason,
                  "the game did not end within 1,000 frames");
    }
}
