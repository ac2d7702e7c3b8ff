// SPDX-License-Identifier: MIT
// SqliteHallStore's operator side: the frames replayed for the fair-use
// budget, hiding and showing replays, and the online backup.
#include "store/BackupFiles.h"
#include "store/SharedSql.h"
#include "store/sqlite/SqliteHallStore.h"
#include "store/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace {
// 128 pages (512 KiB at SQLite's default page size) a step, then a short
// pause in which the server's own work takes the connection: a copy of a
// 100 MB hall takes about half a second, and no request waits for more
// than one step.
constexpr int kPagesPerStep = 128;
constexpr std::chrono::milliseconds kPauseBetweenSteps{2};

// Reads the row by position in the order of kHiddenColumns, so the two must change together.
// step() must have returned true first.
HiddenReplay hiddenFrom(SqliteStatement& row) {
    HiddenReplay hidden;
    hidden.id = row.integer(0);
    hidden.name = row.text(1);
    hidden.score = row.maybeInteger(2);
    hidden.reason = row.text(3);
    hidden.hiddenMs = row.integer(4);
    return hidden;
}

// Ends in a space so that callers can append their own WHERE clause.
constexpr const char* kHiddenColumns =
    "SELECT id, name, score, hidden_reason, hidden_ms FROM replays ";

} // namespace

// The ids travel as one JSON array in a single parameter, so the statement stays the same for any
// number of them. Ids that are unknown or have no verdict yet are missing from the result, and its
// order is not fixed.
std::vector<std::pair<long long, long long>>
SqliteHallStore::replayedFrames(const std::vector<long long>& ids) {
    std::vector<std::pair<long long, long long>> frames;
    if (ids.empty()) return frames;
    std::lock_guard<std::mutex> hold(mutex_);
    // Verdicts written before the column existed hold their frames in `frames`.
    SqliteStatement query(db_, "SELECT id, COALESCE(replayed_frames, frames, 0) FROM replays "
                               "WHERE id IN (SELECT value FROM json_each(?1)) "
                               "AND status IN ('verified', 'rejected')");
    query.bind(1, idListValue(ids, '[', ']'));
    while (query.step()) frames.emplace_back(query.integer(0), query.integer(1));
    return frames;
}

// Works on a replay of any status. Hiding one that is already hidden replaces its time and reason.
std::optional<HiddenReplay> SqliteHallStore::hideReplay(long long id, const std::string& reason,
                                                        long long nowMs) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement hide(db_,
                         "UPDATE replays SET hidden_ms = ?1, hidden_reason = ?2 WHERE id = ?3");
    hide.bind(1, nowMs).bind(2, reason).bind(3, id).step();
    // SQLite counts matched rows even when their values stay the same, so anything but 1 here
    // means that the id does not exist.
    if (sqlite3_changes(db_) != 1) return std::nullopt;
    SqliteStatement row(db_, (std::string(kHiddenColumns) + "WHERE id = ?1").c_str());
    row.bind(1, id);
    if (!row.step()) return std::nullopt;
    HiddenReplay hidden = hiddenFrom(row);
    transaction.commit();
    return hidden;
}

// Showing a replay that was not hidden also succeeds and returns its record; only an unknown id
// gives nullopt.
std::optional<ReplayRecord> SqliteHallStore::showReplay(long long id) {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement show(db_, "UPDATE replays SET hidden_ms = NULL, hidden_reason = NULL "
                              "WHERE id = ?1");
    show.bind(1, id).step();
    if (sqlite3_changes(db_) != 1) return std::nullopt;
    // The Public lookup finds the row because it runs in the same transaction, after hidden_ms was
    // cleared. The Locked form is needed since mutex_ is already held.
    std::optional<ReplayRecord> shown = findReplayLocked(id, Visibility::Public);
    transaction.commit();
    return shown;
}

std::vector<HiddenReplay> SqliteHallStore::hiddenReplays() {
    std::lock_guard<std::mutex> hold(mutex_);
    SqliteStatement rows(db_, (std::string(kHiddenColumns) +
                               "WHERE hidden_ms IS NOT NULL ORDER BY hidden_ms DESC, id DESC")
                                  .c_str());
    std::vector<HiddenReplay> hidden;
    while (rows.step()) hidden.push_back(hiddenFrom(rows));
    return hidden;
}

// Copies into a ".part" file, renames it when complete, then prunes older copies. backupMutex_ is
// held throughout and mutex_ only around calls that touch db_; they are taken in that order.
BackupCopy SqliteHallStore::backup(const BackupSettings& settings, long long nowMs) {
    std::lock_guard<std::mutex> oneAtATime(backupMutex_);
    const fs::path folder = settings.folder.empty() ? path_.parent_path() : settings.folder;
    const std::string stem = path_.stem().string();
    const fs::path target = nextBackupName(folder, stem, nowMs);
    // Lies in the target's folder so that the rename stays within one file system, and an
    // unfinished copy never bears a backup's name.
    const fs::path part = target.string() + ".part";

    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(part.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const std::string why = copy ? sqlite3_errmsg(copy) : "out of memory";
        sqlite3_close(copy);
        throw StoreError("backup: cannot write " + part.string() + ": " + why);
    }
    // Always throws, so the code after a call to it can rely on the condition it tested. The
    // reason arrives as a string of its own, since closing the copy frees SQLite's message.
    const auto giveUp = [&](const std::string& why) {
        sqlite3_close(copy);
        std::error_code ignored;
        fs::remove(part, ignored);
        fs::remove(part.string() + "-journal", ignored);
        throw StoreError("backup to " + target.string() + ": " + why);
    };

    sqlite3_backup* run = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        run = sqlite3_backup_init(copy, "main", db_, "main");
    }
    // SQLite records a failed start on the destination connection, hence the message from copy.
    if (!run) giveUp(sqlite3_errmsg(copy));
    int result = SQLITE_OK;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // SQLITE_OK means that pages remain: 1000 pages take seven steps of 128 and an eighth
            // of 104, which returns SQLITE_DONE.
            result = sqlite3_backup_step(run, kPagesPerStep);
        }
        // Busy and locked are passing states and are tried again after the pause; SQLITE_DONE and
        // real errors end the loop.
        if (result != SQLITE_OK && result != SQLITE_BUSY && result != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(kPauseBetweenSteps);
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Needed whatever the result was, and before copy is closed: a connection with an
        // unfinished backup does not close. It releases the source too, hence the mutex.
        sqlite3_backup_finish(run);
    }
    if (result != SQLITE_DONE) giveUp(sqlite3_errstr(result));
    if (sqlite3_close(copy) != SQLITE_OK) {
        std::error_code ignored;
        fs::remove(part, ignored);
        throw StoreError("backup to " + target.string() + ": the copy could not be closed");
    }
    std::error_code failure;
    fs::rename(part, target, failure);
    if (failure) {
        fs::remove(part, failure);
        throw StoreError("backup: cannot name the copy " + target.string());
    }
    // A size that cannot be read does not fail the finished backup; it is reported as -1.
    BackupCopy made{target, static_cast<long long>(fs::file_size(target, failure))};
    // Comes last, so a backup that failed has not cost an older copy.
    pruneBackups(folder, stem, settings.kept);
    return made;
}
