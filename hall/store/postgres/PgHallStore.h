// SPDX-License-Identifier: MIT
// HallStore on PostgreSQL, shared by any number of qbhall processes on any
// number of machines: the HTTP servers and the verification workers all
// meet in one database, which holds the ranking, the logs and the queue.
//
// Same layout (PgSchema) and same answers as SqliteHallStore. Each operation
// is one transaction on a connection of a small pool, so that the HTTP
// threads' reads never wait behind a worker's claim. A claim locks its row
// with FOR UPDATE SKIP LOCKED: workers anywhere never get the same job while
// its lease holds. Duplicate uploads are caught by the unique content hash,
// also when two processes insert the same log at the same moment.
//
// A dropped connection (a restarted server) is replaced on the next call;
// see PgPool for which calls are repeated by themselves and which throw
// StoreError. With the server away, every call throws StoreError within
// connect_timeout (5 s unless the URI sets it); with the server there but
// silent, within the answer deadline (60 s).
//
// PgHallStoreAdmin.cpp holds the operator's side (moderation, the
// fair-use frames, the refused backup), PgHallStoreLive.cpp the live games.
//
// Opened by openHallStore for a postgresql:// or postgres:// --db value.
#pragma once

#include "store/HallStore.h"
#include "store/postgres/PgConnection.h"

#include <string>

class PgHallStore : public HallStore {
  public:
    // Connects to a libpq URI and creates or upgrades the layout; throws
    // StoreError (the URI in it without its password). A statement left
    // unanswered for answerDeadline counts as a dropped connection.
    explicit PgHallStore(const std::string& uri,
                         std::chrono::milliseconds answerDeadline = kPgAnswerDeadline);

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
    // Throws StoreUnsupported: pg_dump copies a PostgreSQL hall.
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
    PgPool pool_;
};
