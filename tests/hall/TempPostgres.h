// SPDX-License-Identifier: MIT
// A PostgreSQL server of this machine's postgresql package for the hall's
// tests (tests/lib/temp_postgres.sh: a cluster in a temporary folder, on a
// socket there, no TCP), started by the first test that asks for a database
// and stopped, its folder removed, when the test program ends.
//
// Every function throws std::runtime_error with the reason, which tells to
// run scripts/deps.sh when PostgreSQL is not installed; a test that needs
// the server fails then, it is never skipped.
#pragma once

#include <string>

namespace TempPostgres {
// The URI of a new empty database of its own.
std::string freshDatabaseUri();
// A fast restart: every open connection is dropped.
void restart();
// Stops the server (its socket disappears) and starts it again.
void stop();
void start();
} // namespace TempPostgres
