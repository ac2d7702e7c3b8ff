// SPDX-License-Identifier: MIT
// The PostgreSQL layout of the hall and its numbered steps: the same tables,
// columns and indexes as SqliteHallStore's, in PostgreSQL's types (BIGINT for
// milliseconds and tokens, BIGSERIAL ids, BYTEA logs). schema_version holds
// the number of steps applied.
//
// Called by PgHallStore's constructor, inside a transaction of its own; the
// store tests call it with an older target to build an old database.
#pragma once

class PgConnection;

// The steps this program knows.
long long pgSchemaVersion();

// Brings the database up to step `target` (at most pgSchemaVersion()) in the
// caller's open transaction. An advisory lock held to the end of that
// transaction makes processes starting at once on an empty database take
// turns: the first creates the layout, the others find it made. Throws
// StoreError for a database written by a newer qbhall.
void migratePgSchema(PgConnection& connection, long long target);
