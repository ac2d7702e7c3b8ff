// SPDX-License-Identifier: MIT
#include "TempPostgres.h"

#include "store/postgres/PgConnection.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace {
// Runs one PostgreSQL server for the whole test program by calling a shell script. Each call to
// shell is a new bash process, so the folder and program path printed at the start are kept in
// gServer and passed in again every time. The public functions take gLock and then work on that
// state; freshDatabaseUri starts the server on first use, and the other three need it to have done
// so.
const std::string kScript = QB_TEST_SOURCE_DIR "/lib/temp_postgres.sh";

struct Server {
    std::string dir; // the socket folder; empty before the start
    std::string bin;
    int databases = 0;
};

// Guards gServer. shell and startLocked do not take it themselves: their callers hold it, and a
// std::mutex must not be locked twice by one thread.
std::mutex gLock;
Server gServer;

// Runs a shell snippet after sourcing the script, with the server's state
// restored from gServer; returns what it printed, or throws.
std::string shell(const std::string& snippet) {
    // The snippet stands inside single quotes, so it must not contain one. The script, dir and bin
    // arrive as $0, $1 and $2. As root the commands run as the postgres user, because PostgreSQL
    // refuses to run as root.
    std::string command = "bash -c 'source \"$0\" || exit 1; PG_DIR=$1; PG_BIN=$2; "
                          "[ \"$(id -u)\" -ne 0 ] || PG_USER_RUN=(runuser -u postgres --); " +
                          snippet + "' '" + kScript + "' '" + gServer.dir + "' '" + gServer.bin +
                          "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run bash");
    std::string output;
    std::array<char, 4096> chunk{};
    // Reads to the end before pclose, so a child with much output cannot block on a full pipe.
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), got);
    if (pclose(pipe) != 0) throw std::runtime_error(snippet + " failed: " + output);
    return output;
}

// The host is a folder, so it goes into the query; libpq takes a host starting with a slash as a
// socket folder.
std::string uriOf(const std::string& database) {
    return "postgresql://qbhall@/" + database + "?host=" + gServer.dir;
}

void startLocked() {
    if (!gServer.dir.empty()) return;
    std::string output;
    try {
        output = shell("start_postgres || exit 1; echo \"$PG_DIR\"; echo \"$PG_BIN\"");
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("cannot start a PostgreSQL server for the tests "
                                             "(run scripts/deps.sh to install it): ") +
                                 error.what());
    }
    // The last two lines are the folder and the program path, whatever was printed before. With
    // "x\n/d\n/b\n", size 8, the search from 6 finds the newline at 4 and the next one finds 1,
    // giving "/d" and "/b".
    const std::size_t firstLine = output.rfind('\n', output.size() - 2);
    const std::size_t dirLine = output.rfind('\n', firstLine - 1);
    // Set before the connection below, since uriOf reads it.
    gServer.dir = output.substr(dirLine + 1, firstLine - dirLine - 1);
    gServer.bin = output.substr(firstLine + 1, output.size() - firstLine - 2);
    // Written to postgresql.auto.conf, so that a plain pg_ctl start (after
    // stop()) comes back on the same socket without TCP.
    PgConnection admin(uriOf("postgres"));
    const std::string settings[] = {"listen_addresses = ''",
                                    "unix_socket_directories = '" + gServer.dir + "'",
                                    "fsync = off", "max_connections = 200"};
    // One statement per call: ALTER SYSTEM cannot run inside a transaction, which several
    // statements sent together would form.
    for (const std::string& setting : settings)
        admin.execScript(("ALTER SYSTEM SET " + setting).c_str());
}

// Stops the server when the test program ends.
class StopAtEnd : public ::testing::Environment {
  public:
    void TearDown() override {
        std::lock_guard<std::mutex> hold(gLock);
        if (gServer.dir.empty()) return;
        try {
            shell("stop_postgres");
        } catch (const std::runtime_error& error) {
            // Only reported, so that a failed stop does not change the tests' result.
            std::fprintf(stderr, "%s\n", error.what());
        }
        gServer = {};
    }
};
// Registered during static initialisation, before the tests run; GoogleTest owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const gStopAtEnd =
    ::testing::AddGlobalTestEnvironment(new StopAtEnd);
} // namespace

namespace TempPostgres {
std::string freshDatabaseUri() {
    std::lock_guard<std::mutex> hold(gLock);
    startLocked();
    // For process 1234 the first names are hall_1234_1 and hall_1234_2.
    const std::string name =
        "hall_" + std::to_string(getpid()) + "_" + std::to_string(++gServer.databases);
    PgConnection admin(uriOf("postgres"));
    admin.execScript(("CREATE DATABASE " + name).c_str());
    return uriOf(name);
}

void restart() {
    std::lock_guard<std::mutex> hold(gLock);
    shell("restart_postgres");
}

// Leaves gServer as it is, so that start finds the same cluster folder again.
void stop() {
    std::lock_guard<std::mutex> hold(gLock);
    shell("\"${PG_USER_RUN[@]}\" \"$PG_BIN/pg_ctl\" -D \"$PG_DIR/data\" -w -t 60 -m fast stop "
          ">/dev/null");
}

void start() {
    std::lock_guard<std::mutex> hold(gLock);
    // The log file takes the server's output; otherwise the server would hold shell's pipe open
    // and the read would not end.
    shell("\"${PG_USER_RUN[@]}\" \"$PG_BIN/pg_ctl\" -D \"$PG_DIR/data\" -l \"$PG_DIR/server.log\" "
          "-w -t 60 start >/dev/null");
}
} // namespace TempPostgres
