// SPDX-License-Identifier: MIT
// HallStore in one SQLite file (WAL mode, full sync), the logs in the same
// file, so an upload or a verdict is one atomic commit and a server killed
// with SIGKILL loses nothing that was answered.
//
// The database is opened in exclusive locking mode: a second server on the
// same file is refused at start (the start-up requeue relies on no other
// worker holding a job). One connection serves every thread behind a mutex;
// every statement takes its values as bound parameters.
//
// A backup copies the file through that same connection with SQLite's
// online backup API, a few hundred pages a step: the mutex is let go between
// the steps, so uploads, reads and verdicts go on, and SQLite carries every
// change made through this connection meanwhile into the copy as well.
// SqliteHallStoreAdmin.cpp holds the operator's side (moderation, backup,
// the fair-use frames), SqliteHallStoreLive.cpp the live games.
//
// Used by qbhall's main and the store tests.
#pragma once

#include "store/HallStore.h"

#include <filesystem>
#include <mutex>

struct sqlite3;

class SqliteHallStore : public HallStore {
  public:
    // Opens or creates the database; throws StoreError with the reason.
    explicit SqliteHallStore(const std::filesystem::path& path);
    ~SqliteHallStore() override;
    SqliteHallStore(const SqliteHallStore&) = delete;
    SqliteHallStore& operator=(const SqliteHallStore&) = delete;

    AddOutcome addReplay(const NewReplay& replay, long long queueLimit) override;
    std::optional<ReplayRecord> findReplay(long long id,
                                           Visibility visibility = Visibility::Public) override;
    std::optional<std::string> verifiedLog(long long id) override;
    ScorePage scores(long long limit, long long offset) override;
    long long queuedCount() override;
    std::optional<VerifyJob> claimJob(long long nowMs, long long leaseMs) override;
    bool finishJob(const VerifyJob& job, const VerifyResult& result, long long nowMs) override;
    bool renewJob(const VerifyJob& job, long long nowMs, long long leaseMs) override;
    bool releaseJob(const VerifyJob& job) override;
    long long requeueUnfinished(long long nowMs) override;
    HallStats stats(long long nowMs) override;
    std::vector<std::pair<long long, long long>>
    replayedFrames(const std::vector<long long>& ids) override;
    std::optional<HiddenReplay> hideReplay(long long id, const std::string& reason,
                                           long long nowMs) override;
    std::optional<ReplayRecord> showReplay(long long id) override;
    std::vector<HiddenReplay> hiddenReplays() override;
    BackupCopy backup(const BackupSettings& settings, long long nowMs) override;
    std::optional<long long> startLive(const NewLiveGame& game, long long perAddress) override;
    std::optional<LiveGame> findLive(long long id, long long nowMs) override;
    bool appendLive(long long id, const LiveTail& expected, const LiveAppend& batch) override;
    bool closeLive(long long id, LiveState state, const std::optional<std::string>& reason,
                   std::optional<long long> replayId, long long nowMs) override;
    std::vector<LiveEvent> liveEvents(long long id, long long fromFrame,
                                      long long toFrame) override;
    std::vector<LiveGame> liveNow(long long nowMs) override;
    std::optional<LiveCheckClaim> claimLiveCheck(long long nowMs, long long leaseMs) override;
    bool renewLiveCheck(const LiveCheckClaim& claim, long long checkedFrames,
                        long long checkedScore, long long nowMs, long long leaseMs) override;
    bool releaseLiveCheck(const LiveCheckClaim& claim) override;
    std::optional<VerifyJob> claimJobOf(long long id, long long nowMs, long long leaseMs) override;

  private:
    void migrate();
    long long queuedCountLocked();
    std::optional<ReplayRecord> findReplayLocked(long long id, Visibility visibility);
    void abandonSilentLocked(long long nowMs);
    // Claims replay id in the caller's transaction when it waits.
    std::optional<VerifyJob> claimJobOfLocked(long long id, long long nowMs, long long leaseMs);

    std::filesystem::path path_;
    std::mutex mutex_;
    std::mutex backupMutex_; // one backup at a time
    sqlite3* db_ = nullptr;
};
