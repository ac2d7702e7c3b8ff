// SPDX-License-Identifier: MIT
// `qbhall admin`: the operator's client of a running hall's admin API, so
// that nobody types curl with the token on a command line:
//   qbhall admin [--url URL] [--admin-token-file FILE] hide ID REASON...
//   qbhall admin [--url URL] [--admin-token-file FILE] show ID
//   qbhall admin [--url URL] [--admin-token-file FILE] list
//   qbhall admin [--url URL] [--admin-token-file FILE] backup
// URL defaults to http://127.0.0.1:8080 and FILE to the token the package
// made (kDefaultAdminTokenFile); the file follows the server's rules
// (AdminToken). The words of REASON are joined with blanks. Prints one line
// for hide, show and backup and one line per hidden game for list; exit
// status 0 when the hall answered 200, else 1 with its error on standard
// error.
//
// Called by qbhall's main for `qbhall admin ...`.
#pragma once

inline constexpr const char* kDefaultAdminTokenFile = "/etc/quillowbrant-hall/admin-token";

// argv from "admin" on.
int runAdminClient(int argc, char** argv);
