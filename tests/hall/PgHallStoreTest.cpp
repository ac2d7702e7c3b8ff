// SPDX-License-Identifier: MIT
// PostgreSQL in particular: many processes' stores on one database (each a
// PgHallStore of its own here, on threads), start-up on an empty database by
// several at once, checkers claiming live games at once, connections
// dropped in a statement or in a commit, a restarted, stopped or silent
// server, and the password kept out of error messages.
#include "store/postgres/PgConnection.h"
#include "store/postgres/PgHallStore.h"
#include "TempPostgres.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Runs body(i) on `count` threads released at the same moment.
template <typename Body> void onThreadsAtOnce(int count, Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < count) std::this_thread::yield();
            body(i);
        });
    for (std::thread& thread : threads) thread.join();
}

TEST(PgHallStoreTest, StoresOpeningAnEmptyDatabaseAtOnceAllSucceedAndMakeTheLayoutOnce) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    constexpr int kStores = 8;
    std::vector<std::string> failures(kStores);
    onThreadsAtOnce(kStores, [&](int i) {
        try {
            PgHallStore store(uri);
            store.addReplay({"p" + std::to_string(i), "hash" + std::to_string(i), "log", 1}, 100);
        } catch (const StoreError& error) {
            failures[i] = error.what();
        }
    });
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    PgConnection connection(uri);
    EXPECT_EQ(connection.exec("SELECT count(*), max(version) FROM schema_version").text(0, 0), "1");
    EXPECT_EQ(PgHallStore(uri).queuedCount(), kStores);
}

TEST(PgHallStoreTest, TheSameLogUploadedThroughManyStoresAtOnceIsAddedOnce) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    constexpr int kStores = 8;
    std::vector<std::unique_ptr<PgHallStore>> stores;
    for (int i = 0; i < kStores; ++i) stores.push_back(std::make_unique<PgHallStore>(uri));
    std::vector<AddOutcome> outcomes(kStores);
    onThreadsAtOnce(kStores, [&](int i) {
        outcomes[i] = stores[i]->addReplay({"racer", "same-hash", "same log", i}, 100);
    });
    int added = 0;
    long long id = 0;
    for (const AddOutcome& outcome : outcomes)
        if (outcome.kind == AddOutcome::Kind::Added) ++added, id = outcome.id;
    EXPECT_EQ(added, 1);
    for (const AddOutcome& outcome : outcomes) {
        EXPECT_NE(outcome.kind, AddOutcome::Kind::QueueFull);
        EXPECT_EQ(outcome.id, id);
    }
    EXPECT_EQ(stores[0]->queuedCount(), 1);
}

TEST(PgHallStoreTest, WorkersOnOneQueueClaimEveryJobOnceAndWriteEachVerdictOnce) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    constexpr int kJobs = 300, kWorkers = 8;
    {
        PgHallStore store(uri);
        for (int i = 0; i < kJobs; ++i)
            store.addReplay({"n", "h" + std::to_string(i), "log " + std::to_string(i), i}, kJobs);
    }
    std::vector<std::vector<long long>> claimed(kWorkers);
    std::atomic<int> finished{0}, refused{0};
    onThreadsAtOnce(kWorkers, [&](int worker) {
        PgHallStore store(uri);
        // An empty answer can come while the last jobs are being claimed
        // elsewhere, so a worker stops only when all are done.
        for (int idle = 0; finished < kJobs && idle < 2000;) {
            const std::optional<VerifyJob> job = store.claimJob(1'000'000, 600'000);
            if (!job) {
                ++idle;
                std::this_thread::yield();
                continue;
            }
            claimed[worker].push_back(job->id);
            EXPECT_EQ(job->log, "log " + std::to_string(job->id - 1));
            if (store.finishJob(*job, {true, job->id, 1, "", 5}, 1'000'001))
                ++finished;
            else
                ++refused;
        }
    });
    std::map<long long, int> times;
    for (const std::vector<long long>& ids : claimed)
        for (long long id : ids) ++times[id];
    EXPECT_EQ(times.size(), static_cast<std::size_t>(kJobs));
    for (const auto& [id, count] : times) EXPECT_EQ(count, 1) << "replay " << id;
    EXPECT_EQ(finished, kJobs);
    EXPECT_EQ(refused, 0);
    const HallStats stats = PgHallStore(uri).stats(1'000'001);
    EXPECT_EQ(stats.verified, kJobs);
    EXPECT_EQ(stats.queued + stats.verifying, 0);
}

// Checkers in several processes claiming live games at once: every game is
// held by exactly one of them, and only the winner's token renews it; two
// claims of the one free game at the same moment never both win.
TEST(PgHallStoreTest, CheckersClaimingLiveGamesAtOnceNeverHoldTheSameGame) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    constexpr int kGames = 60, kCheckers = 4;
    std::vector<std::unique_ptr<PgHallStore>> stores;
    for (int i = 0; i < kCheckers; ++i) stores.push_back(std::make_unique<PgHallStore>(uri));
    for (int i = 0; i < kGames; ++i)
        stores[0]->startLive({"p", "digest", "192.0.2." + std::to_string(i), {i, 0, 0, 1}, 1000},
                             1);
    std::vector<std::vector<LiveCheckClaim>> claimed(kCheckers);
    std::atomic<int> total{0};
    onThreadsAtOnce(kCheckers, [&](int checker) {
        // An empty answer can come while the last games are being claimed
        // elsewhere, so a checker stops only when all are held.
        for (int idle = 0; total < kGames && idle < 2000;) {
            const std::optional<LiveCheckClaim> claim =
                stores[checker]->claimLiveCheck(2000, 600'000);
            if (!claim) {
                ++idle;
                std::this_thread::yield();
                continue;
            }
            claimed[checker].push_back(*claim);
            ++total;
        }
    });
    std::map<long long, int> times;
    for (const std::vector<LiveCheckClaim>& claims : claimed)
        for (const LiveCheckClaim& claim : claims) {
            ++times[claim.id];
            EXPECT_TRUE(stores[0]->renewLiveCheck(claim, 1, 0, 3000, 600'000));
        }
    EXPECT_EQ(times.size(), static_cast<std::size_t>(kGames));
    for (const auto& [id, count] : times) EXPECT_EQ(count, 1) << "live game " << id;
    EXPECT_FALSE(stores[1]->claimLiveCheck(4000, 600'000).has_value());

    // One game free at a time, two claims at the same moment: one wins.
    for (int round = 0; round < 20; ++round) {
        const long long id =
            stores[0]
                ->startLive({"p", "digest", "198.51.100.1", {round, 0, 0, 1}, 5000}, 1)
                .value();
        std::vector<std::optional<LiveCheckClaim>> claims(2);
        onThreadsAtOnce(2, [&](int i) { claims[i] = stores[i]->claimLiveCheck(5000, 600'000); });
        EXPECT_NE(claims[0].has_value(), claims[1].has_value()) << "round " << round;
        for (const std::optional<LiveCheckClaim>& claim : claims)
            if (claim) {
                EXPECT_EQ(claim->id, id);
            }
        ASSERT_TRUE(stores[0]->closeLive(id, LiveState::Ended, std::nullopt, std::nullopt, 5000));
    }
}

// A call that meets the dropped connection may throw; the next one works on
// a fresh connection, and nothing stored is lost.
template <typename Call> auto afterReconnect(Call call) {
    try {
        return call();
    } catch (const StoreError&) {
        return call();
    }
}

TEST(PgHallStoreTest, TheSameStoreGoesOnAfterTheServerRestarts) {
    PgHallStore store(TempPostgres::freshDatabaseUri());
    const long long first = store.addReplay({"ann", "h1", "one", 1}, 10).id;
    const std::optional<VerifyJob> job = store.claimJob(10, 60'000);
    ASSERT_TRUE(job.has_value());

    TempPostgres::restart();
    EXPECT_EQ(afterReconnect([&] { return store.findReplay(first)->status; }),
              ReplayStatus::Verifying);
    TempPostgres::restart();
    // The claim survives the restart: its token still writes the verdict.
    EXPECT_TRUE(afterReconnect([&] { return store.finishJob(*job, {true, 9, 9, "", 1}, 20); }));
    TempPostgres::restart();
    const long long second = afterReconnect([&] {
        AddOutcome added = store.addReplay({"bob", "h2", "two", 2}, 10);
        // A retry after an add whose commit went through finds it stored.
        return added.id;
    });
    EXPECT_EQ(store.findReplay(second)->name, "bob");
    EXPECT_EQ(store.scores(10, 0).total, 1);
    EXPECT_EQ(store.verifiedLog(first), "one");
}

// Triggers that make the server drop the connection of the statement or
// the commit that writes a marker value, counting how often they fired.
constexpr const char* kConnectionDroppers = R"sql(
CREATE SEQUENCE drops;
CREATE FUNCTION drop_connection() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF nextval('drops') = 1 OR TG_ARGV[0] = 'always' THEN
        PERFORM pg_terminate_backend(pg_backend_pid());
        PERFORM pg_sleep(10);
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER in_statement BEFORE UPDATE ON replays FOR EACH ROW
    WHEN (NEW.lease_until_ms = 777) EXECUTE FUNCTION drop_connection('once');
CREATE CONSTRAINT TRIGGER in_commit AFTER UPDATE ON replays DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW WHEN (NEW.score = 666) EXECUTE FUNCTION drop_connection('always');
)sql";

TEST(PgHallStoreTest, ALostStatementIsRunAgainAndALostCommitIsReportedNotRepeated) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    PgHallStore store(uri);
    const long long id = store.addReplay({"ann", "h1", "one", 1}, 10).id;
    const std::optional<VerifyJob> job = store.claimJob(10, 60'000);
    ASSERT_TRUE(job.has_value());
    PgConnection admin(uri);
    admin.execScript(kConnectionDroppers);
    const auto drops = [&] { return admin.exec("SELECT last_value FROM drops").text(0, 0); };

    // Dropped before COMMIT: nothing was written, so it runs once more.
    EXPECT_TRUE(store.renewJob(*job, 700, 77));
    EXPECT_EQ(drops(), "2");

    // Dropped while committing: the outcome is unknown to the store, which
    // says so instead of writing again; the caller's repeat is safe.
    try {
        store.finishJob(*job, {true, 666, 1, "", 1}, 800);
        ADD_FAILURE() << "a lost commit was not reported";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("may or may not"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(drops(), "3");
    EXPECT_EQ(store.findReplay(id)->status, ReplayStatus::Verifying);
    EXPECT_TRUE(store.finishJob(*job, {true, 665, 1, "", 1}, 900));
    EXPECT_EQ(store.findReplay(id)->score, 665);
}

TEST(PgHallStoreTest, AStoppedServerMakesCallsFailWithStoreErrorUntilItIsBack) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    PgHallStore store(uri);
    store.addReplay({"ann", "h1", "one", 1}, 10);
    TempPostgres::stop();
    EXPECT_THROW(store.queuedCount(), StoreError);
    EXPECT_THROW(store.addReplay({"bob", "h2", "two", 2}, 10), StoreError);
    EXPECT_THROW(store.claimJob(10, 1000), StoreError);
    EXPECT_THROW(PgHallStore{uri}, StoreError);
    TempPostgres::start();
    EXPECT_EQ(store.queuedCount(), 1);
    EXPECT_EQ(store.addReplay({"bob", "h2", "two", 2}, 10).kind, AddOutcome::Kind::Added);
}

TEST(PgHallStoreTest, AConnectionWhoseServerFallsSilentIsGivenUpAtTheDeadline) {
    const std::string uri = TempPostgres::freshDatabaseUri();
    PgHallStore store(uri, std::chrono::seconds(2));
    store.addReplay({"ann", "h1", "one", 1}, 10);
    // The store's one connection so far: its server process is frozen.
    PgConnection admin(uri);
    const PgResult others = admin.exec("SELECT pid FROM pg_stat_activity WHERE datname = "
                                       "current_database() AND pid <> pg_backend_pid()");
    ASSERT_EQ(others.rows(), 1);
    const pid_t frozen = static_cast<pid_t>(others.integer(0, 0));
    ASSERT_EQ(kill(frozen, SIGSTOP), 0);
    std::optional<long long> queued;
    try {
        queued = store.queuedCount();
    } catch (const StoreError& error) {
        ADD_FAILURE() << error.what();
    }
    kill(frozen, SIGCONT);
    EXPECT_EQ(queued, 1); // read again on a fresh connection
}

TEST(PgHallStoreTest, AServerThatNeverAnswersFailsWithinTheConnectTimeout) {
    // A loopback socket that is listened on but never accepted from: the
    // connection is made by the kernel, and no server ever speaks.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string uri =
        "postgresql://qbhall:secret-word@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
        "/hall?connect_timeout=2";
    try {
        PgHallStore store(uri);
        ADD_FAILURE() << "a silent server was opened";
    } catch (const StoreError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("timeout"), std::string::npos) << message;
        EXPECT_NE(message.find("qbhall:***@127.0.0.1"), std::string::npos) << message;
        EXPECT_EQ(message.find("secret-word"), std::string::npos) << message;
    }
    close(listener);
}

TEST(PgHallStoreTest, PasswordsAreKeptOutOfPrintedUris) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ann:pw@db.example:5432/hall", "postgresql://ann:***@db.example:5432/hall"},
        {"postgres://ann@db/hall?password=pw&sslmode=require",
         "postgres://ann@db/hall?password=***&sslmode=require"},
        {"postgresql://ann:p@ss@db/hall", "postgresql://ann:***@db/hall"},
        {"postgresql:///hall?host=/tmp/x", "postgresql:///hall?host=/tmp/x"}};
    for (const auto& [uri, printed] : cases) EXPECT_EQ(redactPostgresUri(uri), printed);
}
} // namespace
