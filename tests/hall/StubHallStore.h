// SPDX-License-Identifier: MIT
// A HallStore that holds nothing: every call answers as an empty hall would
// (no replay, no job, nothing hidden, no live game, no live check), and a backup is refused. The
// tests' scripted stores derive from it and override the calls they script.
#pragma once

#include "store/HallStore.h"

// Gives each call a fixed answer and ignores its arguments: an empty optional, an empty list,
// false, zero or a value-initialised struct. It has no fields, so no answer depends on an earlier
// call or on their order, and a derived store keeps whatever state its script needs. Every method
// is marked override, so a signature changed in HallStore stops the build here instead of leaving
// a method that nobody calls.
class StubHallStore : public HallStore {
  public:
    AddOutcome addReplay(const NewReplay&, long long) override { return {}; }
    // A default argument is taken from the type the call is written against, not from the base, so
    // it is repeated here for calls made directly on a stub.
    std::optional<ReplayRecord> findReplay(long long, Visibility = Visibility::Public) override {
        return std::nullopt;
    }
    std::optional<std::string> verifiedLog(long long) override { return std::nullopt; }
    ScorePage scores(long long, long long) override { return {}; }
    long long queuedCount() override { return 0; }
    // With no job ever handed out, a worker on a bare stub has nothing to verify.
    std::optional<VerifyJob> claimJob(long long, long long) override { return std::nullopt; }
    // False, since a stub has no claimed job that could be finished, renewed or released.
    bool finishJob(const VerifyJob&, const VerifyResult&, long long) override { return false; }
    bool renewJob(const VerifyJob&, long long, long long) override { return false; }
    bool releaseJob(const VerifyJob&) override { return false; }
    long long requeueUnfinished(long long) override { return 0; }
    HallStats stats(long long) override { return {}; }
    std::vector<std::pair<long long, long long>>
    replayedFrames(const std::vector<long long>&) override {
        return {};
    }
    std::optional<HiddenReplay> hideReplay(long long, const std::string&, long long) override {
        return std::nullopt;
    }
    std::optional<ReplayRecord> showReplay(long long) override { return std::nullopt; }
    std::vector<HiddenReplay> hiddenReplays() override { return {}; }
    BackupCopy backup(const BackupSettings&, long long) override {
        // Throws, because an empty BackupCopy could be taken for a backup that was made.
        throw StoreUnsupported("no backups of a stub");
    }
    std::optional<long long> startLive(const NewLiveGame&, long long) override {
        return std::nullopt;
    }
    std::optional<LiveGame> findLive(long long, long long) override { return std::nullopt; }
    bool appendLive(long long, const LiveTail&, const LiveAppend&) override { return false; }
    bool closeLive(long long, LiveState, const std::optional<std::string>&,
                   std::optional<long long>, long long) override {
        return false;
    }
    std::vector<LiveEvent> liveEvents(long long, long long, long long) override { return {}; }
    std::vector<LiveGame> liveNow(long long) override { return {}; }
    // Like claimJob, this hands out nothing, so renewLiveCheck and releaseLiveCheck have no claim
    // to act on and answer false.
    std::optional<LiveCheckClaim> claimLiveCheck(long long, long long) override {
        return std::nullopt;
    }
    bool renewLiveCheck(const LiveCheckClaim&, long long, long long, long long,
                        long long) override {
        return false;
    }
    bool releaseLiveCheck(const LiveCheckClaim&) override { return false; }
    std::optional<VerifyJob> claimJobOf(long long, long long, long long) override {
        return std::nullopt;
    }
};
