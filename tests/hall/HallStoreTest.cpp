// SPDX-License-Identifier: MIT
// The storage contract every HallStore implementation keeps: uploads and
// duplicates, the queue limit, the claim / lease / renewal / result-once
// protocol of the verification jobs, the start-up requeue, the statistics,
// the ranking with its paging, the uploaders' turns and the frames
// replayed, moderation (a hidden game leaves every public read), and the
// live games with their checks. The suite runs
// against each implementation listed in kStores: SQLite, and PostgreSQL on a
// server of its own (TempPostgres) with a fresh database for every test.
#include "store/sqlite/SqliteHallStore.h"
#include "TempPostgres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<HallStore>(const fs::path& folder)> open;
    // Other processes may hold its jobs, so requeueUnfinished leaves the
    // jobs whose lease still holds.
    bool shared;
};

void PrintTo(const StoreKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Both opened as qbhall opens its --db value.
const StoreKind kStores[] = {
    {"sqlite", [](const fs::path& folder) { return openHallStore(folder / "hall.db"); }, false},
    {"postgresql", [](const fs::path&) { return openHallStore(TempPostgres::freshDatabaseUri()); },
     true}};

class HallStoreTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("hallstore_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        store = GetParam().open(folder_);
    }
    void TearDown() override {
        store.reset();
        fs::remove_all(folder_);
    }

    long long add(const std::string& name, const std::string& log, long long atMs = 1000,
                  const std::string& uploader = "") {
        const AddOutcome added = store->addReplay({name, "hash-" + log, log, atMs, uploader}, 1000);
        EXPECT_EQ(added.kind, AddOutcome::Kind::Added);
        return added.id;
    }

    // Claims the next job and writes a verdict for it.
    long long verifyNext(bool verified, long long score, long long frames) {
        const std::optional<VerifyJob> job = store->claimJob(5000, 60'000);
        EXPECT_TRUE(job.has_value());
        if (!job) return 0;
        EXPECT_TRUE(store->finishJob(*job, {verified, score, frames, verified ? "" : "bad"}, 6000));
        return job->id;
    }

    fs::path folder_;
    std::unique_ptr<HallStore> store;
};

TEST_P(HallStoreTest, AnUploadIsQueuedOnceByItsHashAndTheQueueHasALimit) {
    const long long first = add("ann", "log one", 1234);
    const std::optional<ReplayRecord> record = store->findReplay(first);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->name, "ann");
    EXPECT_EQ(record->status, ReplayStatus::Queued);
    EXPECT_EQ(record->submittedMs, 1234);
    EXPECT_FALSE(record->score || record->frames || record->reason || record->verifiedMs ||
                 record->rank);
    EXPECT_FALSE(store->findReplay(first + 1).has_value());

    const AddOutcome again = store->addReplay({"bob", "hash-log one", "log one", 2000}, 1000);
    EXPECT_EQ(again.kind, AddOutcome::Kind::Duplicate);
    EXPECT_EQ(again.id, first);

    add("cy", "log two");
    EXPECT_EQ(store->queuedCount(), 2);
    EXPECT_EQ(store->addReplay({"dee", "hash-3", "log three", 3000}, 2).kind,
              AddOutcome::Kind::QueueFull);
    // A duplicate is told as such even when the queue is full.
    EXPECT_EQ(store->addReplay({"dee", "hash-log two", "log two", 3000}, 2).kind,
              AddOutcome::Kind::Duplicate);
}

TEST_P(HallStoreTest, NamesAreStoredAsGivenWhateverTheirCharacters) {
    const std::string names[] = {"'; DROP TABLE replays;--", "<script>x</script>", "Zoë \"Z\"",
                                 "a\\b%_?"};
    for (const std::string& name : names) {
        const long long id = add(name, "log of " + name);
        EXPECT_EQ(store->findReplay(id)->name, name);
    }
    EXPECT_EQ(store->queuedCount(), 4);
}

TEST_P(HallStoreTest, JobsAreClaimedOldestFirstAndTheirResultIsWrittenOnce) {
    const long long first = add("ann", "one");
    const long long second = add("bob", "two");

    const std::optional<VerifyJob> a = store->claimJob(10'000, 60'000);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->id, first);
    EXPECT_EQ(a->log, "one");
    EXPECT_EQ(store->findReplay(first)->status, ReplayStatus::Verifying);
    EXPECT_EQ(store->queuedCount(), 1);

    const std::optional<VerifyJob> b = store->claimJob(10'000, 60'000);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->id, second);
    EXPECT_FALSE(store->claimJob(10'000, 60'000).has_value()); // both leased

    EXPECT_TRUE(store->finishJob(*a, {true, 800, 2434, ""}, 20'000));
    EXPECT_FALSE(store->finishJob(*a, {false, 0, 0, "late"}, 21'000));
    const ReplayRecord done = *store->findReplay(first);
    EXPECT_EQ(done.status, ReplayStatus::Verified);
    EXPECT_EQ(done.score, 800);
    EXPECT_EQ(done.frames, 2434);
    EXPECT_FALSE(done.reason.has_value());
    EXPECT_EQ(done.verifiedMs, 20'000);

    EXPECT_TRUE(
        store->finishJob(*b, {false, 0, 0, "the log says 300, its game scores 400"}, 22'000));
    const ReplayRecord rejected = *store->findReplay(second);
    EXPECT_EQ(rejected.status, ReplayStatus::Rejected);
    EXPECT_EQ(rejected.reason, "the log says 300, its game scores 400");
    EXPECT_FALSE(rejected.score.has_value());
    EXPECT_FALSE(store->claimJob(99'000'000, 60'000).has_value()); // finished jobs stay finished
}

TEST_P(HallStoreTest, AnExpiredLeaseIsClaimedAgainAndTheOldHolderCanNoLongerWrite) {
    const long long id = add("ann", "one");
    const std::optional<VerifyJob> first = store->claimJob(10'000, 1'000);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(store->claimJob(10'500, 1'000).has_value());
    const std::optional<VerifyJob> second = store->claimJob(11'001, 1'000);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->id, id);
    EXPECT_NE(second->token, first->token);

    EXPECT_FALSE(store->releaseJob(*first));
    EXPECT_FALSE(store->finishJob(*first, {true, 100, 100, ""}, 12'000));
    EXPECT_TRUE(store->finishJob(*second, {true, 200, 300, ""}, 12'000));
    EXPECT_EQ(store->findReplay(id)->score, 200);
}

TEST_P(HallStoreTest, ReleasedAndUnfinishedJobsGoBackToTheQueue) {
    const long long first = add("ann", "one");
    const long long second = add("bob", "two");
    const long long third = add("cy", "three");
    const std::optional<VerifyJob> a = store->claimJob(10'000, 60'000);
    const std::optional<VerifyJob> b = store->claimJob(10'000, 60'000);
    const std::optional<VerifyJob> c = store->claimJob(10'000, 1'000);
    ASSERT_TRUE(a && b && c);

    EXPECT_TRUE(store->releaseJob(*a));
    EXPECT_EQ(store->findReplay(first)->status, ReplayStatus::Queued);
    EXPECT_FALSE(store->finishJob(*a, {true, 1, 1, ""}, 11'000)); // a release ends the claim

    // At 20'000 c's lease has run out and b's still holds: a store of one
    // process knows b's worker is gone too, a shared one cannot.
    const bool shared = GetParam().shared;
    EXPECT_EQ(store->requeueUnfinished(20'000), shared ? 1 : 2);
    EXPECT_EQ(store->findReplay(second)->status,
              shared ? ReplayStatus::Verifying : ReplayStatus::Queued);
    EXPECT_EQ(store->findReplay(third)->status, ReplayStatus::Queued);
    EXPECT_EQ(store->queuedCount(), shared ? 2 : 3);
    EXPECT_EQ(store->requeueUnfinished(20'000), 0);
    EXPECT_EQ(store->finishJob(*b, {true, 1, 1, ""}, 21'000), shared);
}

TEST_P(HallStoreTest, ARenewedLeaseKeepsItsJobUntilAnotherClaimOrTheVerdict) {
    add("ann", "one");
    const std::optional<VerifyJob> first = store->claimJob(10'000, 1'000);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(store->renewJob(*first, 10'900, 1'000));
    EXPECT_FALSE(store->claimJob(11'500, 1'000).has_value()); // held until 11'900 now

    const std::optional<VerifyJob> second = store->claimJob(11'901, 1'000);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(store->renewJob(*first, 11'950, 1'000));
    EXPECT_TRUE(store->renewJob(*second, 11'950, 1'000));
    EXPECT_TRUE(store->finishJob(*second, {true, 5, 6, ""}, 12'000));
    EXPECT_FALSE(store->renewJob(*second, 12'100, 1'000));
    EXPECT_EQ(store->findReplay(second->id)->status, ReplayStatus::Verified);
}

TEST_P(HallStoreTest, StatsCountTheStatesAndTakeTheMedianOfTheLastHoursVerifications) {
    const HallStats empty = store->stats(0);
    EXPECT_EQ(empty.queued + empty.verifying + empty.verified + empty.rejected, 0);
    EXPECT_FALSE(empty.medianVerifySecondsLastHour.has_value());

    for (const char* log : {"a", "b", "c", "d", "e", "f", "g"}) add(log, log);
    const long long hour = 3'600'000, now = 10 * hour;
    // Finished at these times after running for these milliseconds; the
    // first ended more than an hour before `now`.
    struct Finish {
        bool verified;
        long long atMs, verifyMs;
    };
    const Finish finishes[] = {{true, now - hour - 1, 90'000},
                               {true, now - hour, 300},
                               {false, now - 10, 100},
                               {true, now, 250}};
    for (const Finish& finish : finishes) {
        const std::optional<VerifyJob> job = store->claimJob(now - 2 * hour, 3 * hour);
        ASSERT_TRUE(job.has_value());
        VerifyResult result{finish.verified, 1, 1, "bad", finish.verifyMs};
        ASSERT_TRUE(store->finishJob(*job, result, finish.atMs));
    }
    ASSERT_TRUE(store->claimJob(now, 1000).has_value());

    HallStats stats = store->stats(now);
    EXPECT_EQ(stats.queued, 2);
    EXPECT_EQ(stats.verifying, 1);
    EXPECT_EQ(stats.verified, 3);
    EXPECT_EQ(stats.rejected, 1);
    EXPECT_DOUBLE_EQ(stats.medianVerifySecondsLastHour.value_or(-1), 0.25); // 100, 250, 300

    const std::optional<VerifyJob> job = store->claimJob(now, 1000);
    ASSERT_TRUE(job.has_value());
    ASSERT_TRUE(store->finishJob(*job, {true, 1, 1, "", 1'001}, now));
    stats = store->stats(now);
    EXPECT_DOUBLE_EQ(stats.medianVerifySecondsLastHour.value_or(-1), 0.275); // the middle two
    EXPECT_FALSE(store->stats(now + hour + 1).medianVerifySecondsLastHour.has_value());
}

TEST_P(HallStoreTest, TheRankingOrdersByScoreThenFewerFramesThenEarlierUploadAndPages) {
    // Uploaded in this order; verified in queue order with these results.
    struct Game {
        const char* name;
        long long submittedMs;
        bool verified;
        long long score, frames;
    };
    const Game games[] = {{"late-tie", 3000, true, 900, 2000},  {"low", 1000, true, 300, 900},
                          {"rejected", 1500, false, 0, 0},      {"best", 2000, true, 1200, 5000},
                          {"early-tie", 2500, true, 900, 2000}, {"quick", 4000, true, 900, 1500}};
    for (const Game& game : games)
        add(game.name, std::string("log ") + game.name, game.submittedMs);
    for (const Game& game : games) verifyNext(game.verified, game.score, game.frames);
    store->claimJob(0, 0); // nothing left

    const ScorePage all = store->scores(100, 0);
    EXPECT_EQ(all.total, 5);
    const char* expected[] = {"best", "quick", "early-tie", "late-tie", "low"};
    ASSERT_EQ(all.scores.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(all.scores[i].name, expected[i]) << "rank " << i + 1;
        EXPECT_EQ(all.scores[i].rank, static_cast<long long>(i) + 1);
        // One game's own lookup finds the same place, ties broken alike.
        EXPECT_EQ(store->findReplay(all.scores[i].id)->rank, static_cast<long long>(i) + 1);
    }
    EXPECT_FALSE(store->findReplay(3)->rank.has_value()); // the rejected one

    const ScorePage middle = store->scores(2, 2);
    EXPECT_EQ(middle.total, 5);
    ASSERT_EQ(middle.scores.size(), 2u);
    EXPECT_EQ(middle.scores[0].name, "early-tie");
    EXPECT_EQ(middle.scores[0].rank, 3);
    EXPECT_EQ(middle.scores[1].rank, 4);
    EXPECT_TRUE(store->scores(10, 5).scores.empty());

    EXPECT_EQ(store->verifiedLog(all.scores[0].id), "log best");
    EXPECT_FALSE(store->verifiedLog(3).has_value()); // the rejected one
}

TEST_P(HallStoreTest, AClaimedLogIsTheUploadByteForByte) {
    std::string log;
    for (int i = 0; i < 3 << 16; ++i) log += static_cast<char>(i * 7);
    add("bytes", log);
    const std::optional<VerifyJob> job = store->claimJob(1, 1000);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->log, log);
}

TEST_P(HallStoreTest, UploadersTakeTurnsAndEachKeepsItsOrder) {
    // Address a floods four games, then b sends one and c two.
    for (const char* log : {"a1", "a2", "a3", "a4"}) add("flood", log, 1000, "a");
    add("bea", "b1", 2000, "b");
    add("cy", "c1", 3000, "c");
    add("cy", "c2", 3001, "c");
    EXPECT_EQ(store->findReplay(1, Visibility::EvenHidden)->uploader, "a");

    // a's first game, then every other address's first before a's second,
    // while a's first is still being verified; the second games in turn.
    std::vector<std::string> order;
    std::vector<VerifyJob> jobs;
    while (std::optional<VerifyJob> job = store->claimJob(10'000, 60'000)) {
        order.push_back(job->log);
        jobs.push_back(*job);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2", "a3", "a4"}));

    // A game finished gives its uploader's next turn back.
    add("flood", "a5", 4000, "a");
    add("dee", "d1", 4001, "d");
    for (const VerifyJob& job : jobs) store->releaseJob(job);
    EXPECT_EQ(store->claimJob(20'000, 60'000)->log, "a1");
    ASSERT_TRUE(store->finishJob(*store->claimJob(20'000, 60'000), {true, 1, 1, ""}, 21'000));
    // b1 is done: the queue now starts with a2 (a has a1 in hand), then
    // c's and d's firsts come before a's third.
    std::vector<std::string> rest;
    while (std::optional<VerifyJob> job = store->claimJob(22'000, 60'000)) rest.push_back(job->log);
    EXPECT_EQ(rest, (std::vector<std::string>{"c1", "d1", "a2", "c2", "a3", "a4", "a5"}));
}

TEST_P(HallStoreTest, TheUploaderIsForgottenAtTheVerdictAndTheFramesReplayedAreKept) {
    const long long verified = add("ann", "one", 1000, "192.0.2.7");
    const long long rejected = add("bob", "two", 1000, "2001:db8:1:2::/64");
    const long long waiting = add("cy", "three", 1000, "192.0.2.8");
    const VerifyJob first = *store->claimJob(5000, 60'000);
    const VerifyJob second = *store->claimJob(5000, 60'000);
    ASSERT_EQ(first.id, verified);
    EXPECT_EQ(store->findReplay(second.id, Visibility::EvenHidden)->uploader, "2001:db8:1:2::/64");
    ASSERT_TRUE(store->releaseJob(second)); // kept while it waits again
    EXPECT_EQ(store->findReplay(second.id, Visibility::EvenHidden)->uploader, "2001:db8:1:2::/64");

    ASSERT_TRUE(store->finishJob(first, {true, 800, 2434, ""}, 6000));
    ASSERT_TRUE(
        store->finishJob(*store->claimJob(7000, 60'000), {false, 0, 432000, "did not end"}, 8000));
    for (const long long id : {verified, rejected})
        EXPECT_FALSE(store->findReplay(id, Visibility::EvenHidden)->uploader.has_value()) << id;
    EXPECT_EQ(store->findReplay(waiting, Visibility::EvenHidden)->uploader, "192.0.2.8");
    // The API's frames stay empty for a rejected game; the charge is kept.
    EXPECT_FALSE(store->findReplay(rejected)->frames.has_value());
    auto frames = store->replayedFrames({verified, rejected, waiting, 999});
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames,
              (std::vector<std::pair<long long, long long>>{{verified, 2434}, {rejected, 432000}}));
    EXPECT_TRUE(store->replayedFrames({}).empty());
}

TEST_P(HallStoreTest, AHiddenGameLeavesEveryPublicReadUntilShown) {
    for (const char* log : {"best", "middle", "low"}) add(log, log);
    verifyNext(true, 900, 100);
    verifyNext(true, 800, 100);
    verifyNext(true, 700, 100);
    const std::optional<HiddenReplay> hidden = store->hideReplay(2, "offensive name", 50'000);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(hidden->id, 2);
    EXPECT_EQ(hidden->name, "middle");
    EXPECT_EQ(hidden->score, 800);
    EXPECT_EQ(hidden->reason, "offensive name");
    EXPECT_EQ(hidden->hiddenMs, 50'000);

    const ScorePage page = store->scores(10, 0);
    EXPECT_EQ(page.total, 2);
    ASSERT_EQ(page.scores.size(), 2u);
    EXPECT_EQ(page.scores[1].name, "low");
    EXPECT_EQ(page.scores[1].rank, 2);
    EXPECT_EQ(store->findReplay(3)->rank, 2);
    EXPECT_FALSE(store->findReplay(2).has_value());
    EXPECT_FALSE(store->verifiedLog(2).has_value());
    const std::optional<ReplayRecord> row = store->findReplay(2, Visibility::EvenHidden);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->hiddenMs, 50'000);
    EXPECT_EQ(row->hiddenReason, "offensive name");
    EXPECT_FALSE(row->rank.has_value());
    const AddOutcome again = store->addReplay({"other", "hash-middle", "middle", 60'000}, 10);
    EXPECT_EQ(again.kind, AddOutcome::Kind::Duplicate);
    EXPECT_TRUE(again.hidden);
    EXPECT_FALSE(store->addReplay({"other", "hash-best", "best", 60'000}, 10).hidden);

    // A queued game can be hidden too; the list has the latest first.
    const long long queued = add("q", "queued game");
    ASSERT_TRUE(store->hideReplay(queued, "spam", 70'000).has_value());
    const std::vector<HiddenReplay> list = store->hiddenReplays();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, queued);
    EXPECT_FALSE(list[0].score.has_value());
    EXPECT_EQ(list[1].id, 2);
    EXPECT_FALSE(store->hideReplay(999, "no such game", 1).has_value());
    EXPECT_FALSE(store->showReplay(999).has_value());

    const std::optional<ReplayRecord> shown = store->showReplay(2);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->score, 800);
    EXPECT_EQ(store->scores(10, 0).total, 3);
    EXPECT_EQ(store->verifiedLog(2), "middle");
    EXPECT_EQ(store->findReplay(3)->rank, 3);
    EXPECT_FALSE(store->findReplay(2, Visibility::EvenHidden)->hiddenReason.has_value());
    EXPECT_EQ(store->hiddenReplays().size(), 1u);
}

TEST_P(HallStoreTest, LiveGamesStreamKeepTheirTailEndOnceAndFallSilent) {
    const NewLiveGame ann{"ann", "digest-a", "192.0.2.1", {1549, 0, 0, 60513}, 10'000};
    const std::optional<long long> id = store->startLive(ann, 2);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(store->startLive(ann, 2).has_value());
    EXPECT_FALSE(store->startLive(ann, 2).has_value()) << "two live games of one address at most";
    NewLiveGame bob = ann;
    bob.uploader = "192.0.2.2";
    bob.startedMs = 20'000;
    const std::optional<long long> other = store->startLive(bob, 2);
    ASSERT_TRUE(other.has_value());

    LiveAppend first{{{1, 26, 1}, {1, 84, 1}, {13, 26, 2}}, 60, 13, "26", 40, 11'000};
    EXPECT_TRUE(store->appendLive(*id, {0, 0}, first));
    EXPECT_FALSE(store->appendLive(*id, {0, 0}, first)) << "the tail moved: written once";
    LiveAppend second{{{70, 84, 2}}, 120, 70, "84", std::nullopt, 12'000};
    EXPECT_TRUE(store->appendLive(*id, {60, 3}, second));
    const std::optional<LiveGame> game = store->findLive(*id, 12'000);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->name, "ann");
    EXPECT_EQ(game->tokenHash, "digest-a");
    EXPECT_EQ(game->header.seed, 1549);
    EXPECT_EQ(game->header.version, 60513);
    EXPECT_EQ(game->frames, 120);
    EXPECT_EQ(game->eventCount, 4);
    EXPECT_EQ(game->lastFrame, 70);
    EXPECT_EQ(game->lastCodes, "84");
    EXPECT_EQ(game->score, 40) << "a batch without a score keeps the last one";
    EXPECT_EQ(game->heardMs, 12'000);
    EXPECT_EQ(store->liveEvents(*id, 0, 60),
              (std::vector<LiveEvent>{{1, 26, 1}, {1, 84, 1}, {13, 26, 2}}));
    EXPECT_EQ(store->liveEvents(*id, 60, 120), (std::vector<LiveEvent>{{70, 84, 2}}));
    EXPECT_TRUE(store->liveEvents(*other, 0, 120).empty());

    // At 71 s the second game of ann (started at 10 s, never heard since)
    // has been silent for over a minute; the first was heard at 12 s.
    std::vector<LiveGame> live = store->liveNow(71'000);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].id, *id);
    EXPECT_EQ(live[1].id, *other);
    const std::optional<LiveGame> silent = store->findLive(id.value() + 1, 71'000);
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(silent->state, LiveState::Abandoned);
    EXPECT_EQ(silent->reason, kLiveAbandonedReason);
    EXPECT_FALSE(store->appendLive(silent->id, {0, 0}, second));

    const long long replay = add("ann", "a live log", 13'000, "192.0.2.1");
    EXPECT_TRUE(store->closeLive(*id, LiveState::Ended, std::nullopt, replay, 71'000));
    EXPECT_FALSE(store->closeLive(*id, LiveState::Rejected, "late", std::nullopt, 71'000));
    EXPECT_EQ(store->findLive(*id, 71'000)->replayId, replay);
    EXPECT_EQ(store->findLive(*id, 71'000)->state, LiveState::Ended);
    live = store->liveNow(71'000);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].id, *other);
    EXPECT_FALSE(store->findLive(9999, 71'000).has_value());

    add("bob", "an upload", 14'000);
    EXPECT_EQ(verifyNext(true, 700, 900), replay);
    verifyNext(true, 500, 900);
    const ScorePage page = store->scores(10, 0);
    ASSERT_EQ(page.scores.size(), 2u);
    EXPECT_EQ(page.scores[0].id, replay);
    EXPECT_TRUE(page.scores[0].playedLive) << "the live game's replay is marked";
    EXPECT_FALSE(page.scores[1].playedLive);
}

// A live game's check is held by one claim at a time: a second claim is
// refused while the lease runs (to its last millisecond) and given once it
// ran out, which ends the first claim; renewals store the progress, a
// release keeps it, and only games in state live are handed out.
TEST_P(HallStoreTest, LiveChecksAreHeldUnderALeaseAndKeepTheirProgress) {
    const NewLiveGame ann{"ann", "digest-a", "192.0.2.1", {1549, 0, 0, 60513}, 10'000};
    const long long a = store->startLive(ann, 5).value();
    const long long b = store->startLive(ann, 5).value();
    EXPECT_FALSE(store->findLive(a, 10'000)->checkedFrames.has_value());

    const std::optional<LiveCheckClaim> first = store->claimLiveCheck(11'000, 5'000);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->id, a) << "the oldest game first";
    const std::optional<LiveCheckClaim> second = store->claimLiveCheck(11'000, 5'000);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->id, b);
    EXPECT_FALSE(store->claimLiveCheck(11'000, 5'000).has_value()) << "both held";

    EXPECT_TRUE(store->renewLiveCheck(*first, 600, 300, 12'000, 5'000));
    const LiveCheckClaim forged{a, first->token + 1};
    EXPECT_FALSE(store->renewLiveCheck(forged, 900, 900, 12'000, 5'000));
    EXPECT_FALSE(store->releaseLiveCheck(forged));
    const LiveGame checked = *store->findLive(a, 12'000);
    EXPECT_EQ(checked.checkedFrames, 600);
    EXPECT_EQ(checked.checkedScore, 300);
    EXPECT_FALSE(store->findLive(b, 12'000)->checkedFrames.has_value());

    // b's lease runs to 16 s, a's (renewed) to 17 s.
    EXPECT_FALSE(store->claimLiveCheck(16'000, 5'000).has_value());
    const std::optional<LiveCheckClaim> again = store->claimLiveCheck(16'001, 5'000);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id, b);
    EXPECT_NE(again->token, second->token);
    EXPECT_FALSE(store->renewLiveCheck(*second, 60, 0, 16'001, 5'000)) << "its lease was taken";
    EXPECT_FALSE(store->releaseLiveCheck(*second));

    EXPECT_TRUE(store->releaseLiveCheck(*first));
    EXPECT_FALSE(store->releaseLiveCheck(*first));
    EXPECT_EQ(store->findLive(a, 16'001)->checkedFrames, 600) << "a release keeps the progress";
    const std::optional<LiveCheckClaim> retaken = store->claimLiveCheck(16'001, 5'000);
    ASSERT_TRUE(retaken.has_value());
    EXPECT_EQ(retaken->id, a);

    // An ended game's check still renews and releases, but is never handed out again.
    ASSERT_TRUE(store->closeLive(a, LiveState::Ended, std::nullopt, std::nullopt, 17'000));
    EXPECT_TRUE(store->renewLiveCheck(*retaken, 700, 400, 17'000, 1'000));
    EXPECT_EQ(store->findLive(a, 17'000)->checkedScore, 400);
    EXPECT_TRUE(store->releaseLiveCheck(*retaken));
    EXPECT_FALSE(store->claimLiveCheck(21'001, 5'000).has_value()) << "b still held";
    // At 80 s b has been silent for over a minute: abandoned, not handed out.
    EXPECT_FALSE(store->claimLiveCheck(80'000, 5'000).has_value());
    EXPECT_EQ(store->findLive(b, 80'000)->state, LiveState::Abandoned);
}

// The replay a checked live game's final log became is left to its check
// while the check's lease runs: claimJob passes over it (and takes it once
// the check is released or its lease ran out), claimJobOf takes exactly it.
TEST_P(HallStoreTest, AReplayOfACheckedLiveGameIsLeftToItsCheck) {
    NewLiveGame game{"ann", "digest-a", "192.0.2.1", {1549, 0, 0, 60513}, 10'000};
    std::vector<long long> replays;
    std::vector<LiveCheckClaim> checks;
    for (int i = 0; i < 2; ++i) {
        const long long live = store->startLive(game, 5).value();
        checks.push_back(store->claimLiveCheck(11'000, 5'000).value());
        EXPECT_EQ(checks.back().id, live);
        replays.push_back(add("ann", "live log " + std::to_string(i), 12'000, game.uploader));
        ASSERT_TRUE(store->closeLive(live, LiveState::Ended, std::nullopt, replays.back(), 12'000));
    }
    const long long upload = add("bob", "an upload", 13'000, "192.0.2.2");

    const std::optional<VerifyJob> job = store->claimJob(14'000, 60'000);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->id, upload);
    EXPECT_FALSE(store->claimJob(14'000, 60'000).has_value()) << "both live replays are held";
    EXPECT_EQ(store->queuedCount(), 2) << "held, not taken";

    ASSERT_TRUE(store->releaseLiveCheck(checks[0]));
    std::optional<VerifyJob> released = store->claimJob(14'000, 60'000);
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(released->id, replays[0]);
    EXPECT_EQ(released->log, "live log 0");

    ASSERT_TRUE(store->renewLiveCheck(checks[1], 900, 700, 14'000, 2'000));
    EXPECT_FALSE(store->claimJob(16'000, 60'000).has_value()) << "held to its last millisecond";
    const std::optional<VerifyJob> ranOut = store->claimJob(16'001, 60'000);
    ASSERT_TRUE(ranOut.has_value());
    EXPECT_EQ(ranOut->id, replays[1]);
}

// claimJobOf claims that one replay while it waits, under a running check
// lease or not, and never one under a job's running lease or with its verdict.
TEST_P(HallStoreTest, AClaimOfOneReplayTakesItOnlyWhileItWaits) {
    const long long older = add("bob", "an older upload", 9'000, "192.0.2.2");
    const long long live =
        store->startLive({"ann", "digest-a", "192.0.2.1", {1, 0, 0, 1}, 10'000}, 5).value();
    const LiveCheckClaim check = store->claimLiveCheck(11'000, 60'000).value();
    const long long replay = add("ann", "the live log", 12'000, "192.0.2.1");
    ASSERT_TRUE(store->closeLive(live, LiveState::Ended, std::nullopt, replay, 12'000));

    const std::optional<VerifyJob> job = store->claimJobOf(replay, 13'000, 5'000);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->id, replay);
    EXPECT_EQ(job->log, "the live log");
    EXPECT_EQ(store->findReplay(replay)->status, ReplayStatus::Verifying);
    EXPECT_EQ(store->findReplay(older)->status, ReplayStatus::Queued) << "only that replay";
    EXPECT_FALSE(store->claimJobOf(replay, 18'000, 5'000).has_value()) << "its lease runs";

    // Its lease ran out: claimed again, and the first claim's verdict is refused.
    const std::optional<VerifyJob> retry = store->claimJobOf(replay, 18'001, 5'000);
    ASSERT_TRUE(retry.has_value());
    EXPECT_NE(retry->token, job->token);
    EXPECT_FALSE(store->finishJob(*job, {true, 1, 1, ""}, 18'500));
    EXPECT_TRUE(store->renewJob(*retry, 19'000, 5'000));
    EXPECT_TRUE(store->finishJob(*retry, {true, 800, 2434, ""}, 19'500));
    EXPECT_EQ(store->findReplay(replay)->status, ReplayStatus::Verified);
    EXPECT_TRUE(store->releaseLiveCheck(check));

    EXPECT_FALSE(store->claimJobOf(replay, 90'000, 5'000).has_value()) << "verified";
    EXPECT_FALSE(store->claimJobOf(9999, 90'000, 5'000).has_value());
    const std::optional<VerifyJob> next = store->claimJob(90'000, 5'000);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->id, older);
    EXPECT_FALSE(store->claimJobOf(older, 90'000, 5'000).has_value()) << "claimJob holds it";
    EXPECT_EQ(store->findReplay(older)->status, ReplayStatus::Verifying);
}

INSTANTIATE_TEST_SUITE_P(AllStores, HallStoreTest, ::testing::ValuesIn(kStores),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                             return std::string(info.param.name);
                         });

// SQLite in particular: the file keeps everything across a reopen, and a
// second server on the same file is refused while the first holds it.
TEST(SqliteHallStoreTest, TheFileSurvivesAReopenAndHasOneOwnerAtATime) {
    const fs::path folder =
        fs::temp_directory_path() / ("hallstore_own_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        SqliteHallStore store(folder / "hall.db");
        store.addReplay({"ann", "h1", "one", 1}, 10);
        EXPECT_THROW(SqliteHallStore second(folder / "hall.db"), StoreError);
    }
    {
        SqliteHallStore store(folder / "hall.db");
        EXPECT_EQ(store.findReplay(1)->name, "ann");
    }
    EXPECT_THROW(SqliteHallStore(folder / "no" / "such" / "hall.db"), StoreError);
    fs::remove_all(folder);
}

// A backup: a whole copy that opens as a hall, under a name of its own for
// every copy, the oldest removed beyond the number kept; PostgreSQL refuses.
TEST(SqliteHallStoreTest, BackupsAreWholeCopiesUnderNamesOfTheirOwnAndTheOldestGo) {
    const fs::path folder = fs::temp_directory_path() / ("hallbackup_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "copies");
    SqliteHallStore store(folder / "hall.db");
    for (int i = 0; i < 3; ++i)
        store.addReplay({"p" + std::to_string(i), "h" + std::to_string(i), "log", 1}, 10);
    const VerifyJob job = *store.claimJob(2, 1000);
    ASSERT_TRUE(store.finishJob(job, {true, 900, 50, ""}, 3));

    // 2026-12-15 18:16:18 UTC, twice in the same second.
    const long long at = 1'797'358'578'000;
    const BackupCopy first = store.backup({}, at);
    const BackupCopy second = store.backup({}, at + 500);
    EXPECT_EQ(first.file, folder / "hall-backup-20261215-181618-1.db");
    EXPECT_EQ(second.file, folder / "hall-backup-20261215-181618-2.db");
    EXPECT_EQ(first.bytes, static_cast<long long>(fs::file_size(first.file)));
    EXPECT_GT(first.bytes, 0);
    {
        SqliteHallStore copy(second.file);
        EXPECT_EQ(copy.scores(10, 0).total, 1);
        EXPECT_EQ(copy.scores(10, 0).scores[0].score, 900);
        EXPECT_EQ(copy.queuedCount(), 2);
    }

    // A copy cut off by a stop leaves a .part file, removed by the next backup.
    const fs::path stale = folder / "copies" / "hall-backup-20260101-000000-1.db.part";
    std::ofstream(stale) << "half a copy";
    for (int i = 0; i < 4; ++i) store.backup({folder / "copies", 2}, at + 1000 * (i + 1));
    std::vector<std::string> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "copies"))
        kept.push_back(entry.path().filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"hall-backup-20261215-181621-1.db",
                                              "hall-backup-20261215-181622-1.db"}));
    EXPECT_THROW(store.backup({folder / "no" / "such", 0}, at), StoreError);
    EXPECT_THROW(openHallStore(TempPostgres::freshDatabaseUri())->backup({}, at), StoreUnsupported);
    fs::remove_all(folder);
}
} // namespace
