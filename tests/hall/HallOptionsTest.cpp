// SPDX-License-Identifier: MIT
// qbhall's command line: the process modes (--worker-only, --no-workers) and
// the combinations they refuse, the lease's range, the connection limits,
// and --db taking a SQLite path or a PostgreSQL URI as given.
#include "HallOptions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {
std::string parse(std::initializer_list<const char*> args, HallOptions& options) {
    std::vector<std::string> words = {"qbhall"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return parseHallOptions(static_cast<int>(argv.size()), argv.data(), options);
}

TEST(HallOptionsTest, ModesLeaseAndDatabase) {
    HallOptions defaults;
    EXPECT_EQ(parse({}, defaults), "");
    EXPECT_FALSE(defaults.workerOnly);
    EXPECT_EQ(defaults.workers, -1);
    EXPECT_EQ(defaults.leaseMs, 30'000);
    EXPECT_EQ(defaults.db, "hall.db");
    EXPECT_EQ(defaults.connectionsPerAddress, 16);
    EXPECT_EQ(defaults.maxConnections, 1024);

    HallOptions crowded;
    EXPECT_EQ(parse({"--connections-per-address", "200", "--max-connections", "5000"}, crowded),
              "");
    EXPECT_EQ(crowded.connectionsPerAddress, 200);
    EXPECT_EQ(crowded.maxConnections, 5000);

    HallOptions httpOnly;
    EXPECT_EQ(parse({"--no-workers", "--listen", "127.0.0.1:0"}, httpOnly), "");
    EXPECT_EQ(httpOnly.workers, 0);
    EXPECT_FALSE(httpOnly.workerOnly);

    HallOptions verifier;
    EXPECT_EQ(parse({"--worker-only", "--workers", "3", "--lease-seconds", "2", "--db",
                     "postgresql://hall:secret@db.example/hall?sslmode=require"},
                    verifier),
              "");
    EXPECT_TRUE(verifier.workerOnly);
    EXPECT_EQ(verifier.workers, 3);
    EXPECT_EQ(verifier.leaseMs, 2000);
    EXPECT_EQ(verifier.db, "postgresql://hall:secret@db.example/hall?sslmode=require");
}

TEST(HallOptionsTest, RefusedCombinationsAndValues) {
    const struct {
        std::initializer_list<const char*> args;
        const char* says;
    } cases[] = {
        {{"--worker-only", "--no-workers"}, "exclude each other"},
        {{"--no-workers", "--workers", "2"}, "exclude each other"},
        {{"--worker-only", "--listen", "127.0.0.1:0"}, "--listen has no use"},
        {{"--worker-only", "--workers", "0"}, "at least one worker"},
        {{"--lease-seconds", "0"}, "1 to 30"},
        {{"--lease-seconds", "31"}, "1 to 30"},
        {{"--lease-seconds", "1.5"}, "1 to 30"},
        {{"--lease-seconds"}, "needs a value"},
        {{"--db", ""}, "--db takes"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"--connections-per-address", "0"}, "1 to 1000000"},
        {{"--max-connections", "0"}, "1 to 1000000"},
    };
    for (const auto& c : cases) {
        HallOptions options;
        const std::string wrong = parse(c.args, options);
        EXPECT_NE(wrong.find(c.says), std::string::npos) << *c.args.begin() << ": " << wrong;
    }
}
} // namespace
