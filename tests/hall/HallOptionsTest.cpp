// SPDX-License-Identifier: MIT
// qbhall's command line: the process modes (--worker-only, --no-workers) and
// the combinations they refuse, the lease's range, the connection limits,
// --db taking a SQLite path or a PostgreSQL URI as given, and the options of
// a public hall (budget, proxies, admin token, blocked names, backups) with
// their defaults and ranges.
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
    EXPECT_EQ(defaults.webDir, "");

    HallOptions site;
    EXPECT_EQ(parse({"--web", "/srv/site"}, site), "");
    EXPECT_EQ(site.webDir, "/srv/site");
    EXPECT_EQ(parse({"--web", ""}, site), "--web takes a folder");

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

TEST(HallOptionsTest, APublicHallsOptions) {
    HallOptions defaults;
    EXPECT_EQ(parse({}, defaults), "");
    EXPECT_EQ(defaults.framesPerHour, 1'000'000);
    EXPECT_TRUE(defaults.adminTokenFile.empty() && defaults.blockedNamesFile.empty());
    EXPECT_FALSE(defaults.adminDirectOnly);
    EXPECT_TRUE(defaults.backupDir.empty());
    EXPECT_EQ(defaults.backupsKept, 0);
    EXPECT_TRUE(defaults.trustedProxies.empty());
    EXPECT_EQ(defaults.liveChecks, 32);

    HallOptions set;
    EXPECT_EQ(parse({"--frames-per-hour", "0", "--admin-token-file", "/run/credentials/t",
                     "--admin-direct-only", "--blocked-names", "names.txt", "--backup-dir",
                     "/var/backups/hall", "--backups-kept", "7", "--trusted-proxy", "127.0.0.1",
                     "--trusted-proxy", "2001:db8::/32", "--live-checks", "0"},
                    set),
              "");
    EXPECT_EQ(set.framesPerHour, 0);
    EXPECT_EQ(set.adminTokenFile, "/run/credentials/t");
    EXPECT_TRUE(set.adminDirectOnly);
    EXPECT_EQ(set.blockedNamesFile, "names.txt");
    EXPECT_EQ(set.backupDir, "/var/backups/hall");
    EXPECT_EQ(set.backupsKept, 7);
    EXPECT_EQ(set.liveChecks, 0);
    EXPECT_TRUE(set.trustedProxies.contains(*parseIpAddress("127.0.0.1")));
    EXPECT_TRUE(set.trustedProxies.contains(*parseIpAddress("2001:db8:5::1")));
    EXPECT_FALSE(set.trustedProxies.contains(*parseIpAddress("127.0.0.2")));

    // One service unit serves every kind of process: a worker takes them too.
    HallOptions worker;
    EXPECT_EQ(
        parse({"--worker-only", "--admin-token-file", "t", "--db", "postgresql://h/db"}, worker),
        "");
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
        {{"--frames-per-hour", "-1"}, "0 (no budget)"},
        {{"--frames-per-hour", "1e6"}, "0 (no budget)"},
        {{"--backups-kept", "x"}, "0 (all)"},
        {{"--admin-token-file", ""}, "takes a path"},
        {{"--blocked-names"}, "needs a value"},
        {{"--trusted-proxy", "10.0.0.0/33"}, "CIDR range"},
        {{"--trusted-proxy", "proxy.example"}, "CIDR range"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"--connections-per-address", "0"}, "1 to 1000000"},
        {{"--max-connections", "0"}, "1 to 1000000"},
        {{"--live-checks", "-1"}, "0 to 10000"},
    };
    for (const auto& c : cases) {
        HallOptions options;
        const std::string wrong = parse(c.args, options);
        EXPECT_NE(wrong.find(c.says), std::string::npos) << *c.args.begin() << ": " << wrong;
    }
}
} // namespace
