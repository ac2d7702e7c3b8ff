// SPDX-License-Identifier: MIT
// The hall's storage: uploaded replays with their logs, their verification
// state and the ranking, and the queue of verifications as jobs.
//
// Every operation is one transaction, so a server killed at any moment leaves
// either all of an operation or none of it. Jobs follow a claim / lease /
// result-once protocol: claimJob hands a queued replay to one worker with a
// fresh token and a lease; finishJob writes the verdict only while that token
// still holds the job (so a result is written once, even when a lease ran out
// and another worker claimed the job again); renewJob extends the lease while
// the worker is busy; releaseJob and requeueUnfinished put jobs back. A job
// whose lease ran out is claimable again, so a worker that died or whose
// machine vanished delays its job by one lease at most. An implementation
// must be safe to call from several threads at once.
//
// Moderation hides a replay: the row stays, with when and why, but every
// public read (findReplay's public lookup, verifiedLog, scores) passes over
// it, so the ranking, the download and any page built on them lose it in
// one place. Fair use keeps the uploader's address key with a replay until
// its verdict: the claim takes the queued games of the addresses in turn.
//
// Called by the HTTP handlers (HallServer, AdminApi) and the verification
// workers (WorkerPool); SqliteHallStore (one process on one machine) and PgHallStore
// (any number of processes on any number of machines) implement it, and
// openHallStore picks one by the --db value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Thrown when the database cannot be opened or reached, or a statement fails.
// Nothing of the operation that threw was written, but for one case: when
// the connection to a database server broke while a change was committing,
// the change may have been stored. Repeating the call is safe then: an upload
// comes back as a Duplicate of itself, a finishJob or releaseJob answers
// false once its own write went through, a renewJob renews once more, and a
// claim nobody received returns to the queue when its lease runs out.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Thrown by a store that cannot do what was asked at all (a backup of a
// PostgreSQL hall, which pg_dump makes); the message says what to do instead.
class StoreUnsupported : public StoreError {
  public:
    using StoreError::StoreError;
};

enum class ReplayStatus { Queued, Verifying, Verified, Rejected };

// The status as the API writes it: "queued", "verifying", "verified", "rejected".
const char* statusName(ReplayStatus status);
// The status of a stored name (the stores keep statusName's words).
ReplayStatus parseStatus(const std::string& text);

struct ReplayRecord {
    long long id = 0;
    std::string name;
    ReplayStatus status = ReplayStatus::Queued;
    std::optional<long long> score; // set once verified
    std::optional<long long> frames;
    std::optional<std::string> reason; // set once rejected
    long long submittedMs = 0;         // Unix time in milliseconds
    std::optional<long long> verifiedMs;
    std::optional<long long> rank; // its place in the ranking, when verified and not hidden
    // Seen only through Visibility::EvenHidden: when and why it was hidden.
    std::optional<long long> hiddenMs;
    std::optional<std::string> hiddenReason;
    // The uploader's address key, kept until the verdict.
    std::optional<std::string> uploader;
};

enum class Visibility {
    Public,    // as the players see the hall: a hidden replay is not there
    EvenHidden // as the workers and moderation see it
};

struct RankedReplay {
    long long rank = 0; // 1 for the best game
    long long id = 0;
    std::string name;
    long long score = 0;
    long long frames = 0;
    long long submittedMs = 0;
    bool playedLive = false; // its log came from a live game's stream
};

struct ScorePage {
    std::vector<RankedReplay> scores;
    long long total = 0; // verified games in all
};

struct NewReplay {
    std::string name;
    std::string contentHash; // hex SHA-256 of the log
    std::string log;
    long long submittedMs = 0;
    std::string uploader = {}; // the address key the claim takes turns by
};

struct AddOutcome {
    enum class Kind { Added, Duplicate, QueueFull } kind = Kind::Added;
    long long id = 0;    // the new replay, or the earlier upload of the same log
    bool hidden = false; // Duplicate: the earlier upload is hidden
};

// A hidden replay as GET /api/admin/hidden lists it.
struct HiddenReplay {
    long long id = 0;
    std::string name;
    std::optional<long long> score; // set when verified
    std::string reason;
    long long hiddenMs = 0;
};

// A backup written by HallStore::backup.
struct BackupCopy {
    std::filesystem::path file;
    long long bytes = 0;
};

struct BackupSettings {
    std::filesystem::path folder; // empty: the database's own folder
    long long kept = 0;           // older copies beyond this many are removed; 0 keeps all
};

// A claimed verification: the replay, its log and the token that proves the claim.
struct VerifyJob {
    long long id = 0;
    std::int64_t token = 0;
    std::string log;
};

// A random non-negative token for a new claim, different on every call in
// practice (63 random bits), so that a claim outlives no lease by chance.
std::int64_t newLeaseToken();

struct VerifyResult {
    bool verified = false;
    long long score = 0;
    long long frames = 0;   // frames replayed, whatever the verdict (the fair-use charge)
    std::string reason;     // why it was rejected
    long long verifyMs = 0; // how long the verification ran
};

// What GET /api/stats answers: replays by state, and the median time of the
// verifications finished (verified or rejected) in the hour before nowMs.
struct HallStats {
    long long queued = 0;
    long long verifying = 0;
    long long verified = 0;
    long long rejected = 0;
    std::optional<double> medianVerifySecondsLastHour; // none finished in that hour
};

// A live game: a game streamed by the player's page as it is played (LiveApi).
// Its events are kept with the frame they happened in, counted from the
// recording's start (the sum of the log's frame gaps up to them); `frames`
// is the frame the stream is complete to: every event before it is stored,
// and any later one is at `frames` or after.
enum class LiveState { Live, Ended, Abandoned, Rejected };

// "live", "ended", "abandoned", "rejected", as the API writes them and the stores keep them.
const char* liveStateName(LiveState state);
LiveState parseLiveState(const std::string& text);

// A live game heard nothing from its player for this long: abandoned.
constexpr long long kLiveSilenceMs = 60'000;
extern const char* const kLiveAbandonedReason;

struct LiveHeader {
    long long seed = 0;
    long long type = 0;
    long long level = 0;
    long long version = 0;
};

struct LiveEvent {
    long long frame = 0; // from the recording's start
    long long code = 0;
    long long kind = 0;
    bool operator==(const LiveEvent&) const = default;
};

struct NewLiveGame {
    std::string name;
    std::string tokenHash; // the write token's SHA-256 (LiveToken); the token is never stored
    std::string uploader;  // the address key, for fair use
    LiveHeader header;
    long long startedMs = 0;
};

struct LiveGame {
    long long id = 0;
    std::string name;
    std::string tokenHash;
    std::string uploader;
    LiveHeader header;
    LiveState state = LiveState::Live;
    std::optional<std::string> reason; // rejected or abandoned: why
    long long frames = 0;              // the stream is complete to this frame
    long long eventCount = 0;
    long long lastFrame = 0;        // the frame of the last event (0 without events)
    std::string lastCodes;          // the codes of the events in lastFrame, "26,84"
    std::optional<long long> score; // the score so far, as the player's page reports it
    long long startedMs = 0;
    long long heardMs = 0;             // the last request of its player
    std::optional<long long> replayId; // ended: the replay its final log was stored as
    // How far the hall's own replay of the stream has come (LiveChecker):
    // the frames it has played and the game's score there; none before its
    // first report.
    std::optional<long long> checkedFrames;
    std::optional<long long> checkedScore;

    // The score so far as the hall shows it: the check's once it has
    // reported, the player's page's word before.
    std::optional<long long> scoreSoFar() const { return checkedScore ? checkedScore : score; }
};

// A live game's check: the hall replaying its stream as it arrives, one
// checker at a time under a lease, as a verification job is held.
struct LiveCheckClaim {
    long long id = 0; // the live game
    std::int64_t token = 0;
};

// Where a stream stood when an append was checked: the append is written
// only if nothing was appended meanwhile.
struct LiveTail {
    long long frames = 0;
    long long eventCount = 0;
};

// One batch of a stream, checked (LiveStream) before it is stored.
struct LiveAppend {
    std::vector<LiveEvent> events;
    long long frames = 0;
    long long lastFrame = 0;
    std::string lastCodes;
    std::optional<long long> score;
    long long heardMs = 0;
};

class HallStore {
  public:
    virtual ~HallStore() = default;

    // Adds a queued replay unless a log with the same hash exists (Duplicate,
    // with its id) or queueLimit replays already wait (QueueFull).
    virtual AddOutcome addReplay(const NewReplay& replay, long long queueLimit) = 0;

    // Nothing for an unknown id, and for a hidden one unless asked EvenHidden.
    virtual std::optional<ReplayRecord> findReplay(long long id,
                                                   Visibility visibility = Visibility::Public) = 0;

    // The stored log of a verified replay that is not hidden; nothing for any other id.
    virtual std::optional<std::string> verifiedLog(long long id) = 0;

    // Verified games that are not hidden, by score descending, then fewer
    // frames, then earlier upload.
    virtual ScorePage scores(long long limit, long long offset) = 0;

    // Replays waiting for a worker (not the ones being verified).
    virtual long long queuedCount() = 0;

    // Hands a waiting replay, or one whose lease ran out before nowMs, to
    // the caller until nowMs + leaseMs. The uploaders take turns: a waiting
    // replay's turn is the number of its uploader's replays being verified
    // plus its place among that uploader's waiting ones (1 for the oldest),
    // and the lowest turn goes first, the oldest upload among equals. One
    // address's backlog thus waits behind every other address's next game,
    // and with a single address the order is the upload order. A replay
    // whose live game is under a running check lease is left to its checker.
    virtual std::optional<VerifyJob> claimJob(long long nowMs, long long leaseMs) = 0;

    // Writes the verdict when job's token still holds the replay, and
    // forgets its uploader; false (and nothing written) otherwise.
    virtual bool finishJob(const VerifyJob& job, const VerifyResult& result, long long nowMs) = 0;

    // Extends job's lease to nowMs + leaseMs while its token still holds the
    // replay; false when it no longer does (the lease ran out and another
    // worker claimed the job, or a verdict was written).
    virtual bool renewJob(const VerifyJob& job, long long nowMs, long long leaseMs) = 0;

    // Puts a claimed job back in the queue; false when the token no longer holds it.
    virtual bool releaseJob(const VerifyJob& job) = 0;

    // At start-up: puts back in the queue the jobs that no running worker can
    // be holding, and returns how many. A store used by one process alone
    // (SQLite) puts back every job being verified; a shared one only those
    // whose lease ran out before nowMs.
    virtual long long requeueUnfinished(long long nowMs) = 0;

    virtual HallStats stats(long long nowMs) = 0;

    // The frames replayed for each of ids that has its verdict (verified or
    // rejected, hidden or not), as (id, frames); ids without one are left out.
    virtual std::vector<std::pair<long long, long long>>
    replayedFrames(const std::vector<long long>& ids) = 0;

    // Hides replay id with reason at nowMs (hiding again replaces both);
    // nothing for an unknown id.
    virtual std::optional<HiddenReplay> hideReplay(long long id, const std::string& reason,
                                                   long long nowMs) = 0;
    // Shows replay id again; the replay as the public now sees it, nothing
    // for an unknown id.
    virtual std::optional<ReplayRecord> showReplay(long long id) = 0;
    // The hidden replays, the most recently hidden first.
    virtual std::vector<HiddenReplay> hiddenReplays() = 0;

    // Writes a consistent copy of the whole database while it serves, named
    // from nowMs (UTC) and a counter, then removes the oldest copies beyond
    // settings.kept. Throws StoreUnsupported where the database has its own
    // tool, StoreError when the copy cannot be written.
    virtual BackupCopy backup(const BackupSettings& settings, long long nowMs) = 0;

    // Live games. Every call first ends as abandoned the live games that
    // heard nothing since nowMs - kLiveSilenceMs, so that a game whose
    // player went away ends at its first look after the silence, whichever
    // process looks.

    // Stores a new live game and returns its id, unless its uploader already
    // has perAddress live games (nothing then).
    virtual std::optional<long long> startLive(const NewLiveGame& game, long long perAddress) = 0;
    virtual std::optional<LiveGame> findLive(long long id, long long nowMs) = 0;
    // Stores batch when id is live and still stands at expected; false otherwise.
    virtual bool appendLive(long long id, const LiveTail& expected, const LiveAppend& batch) = 0;
    // Ends live game id in state (ended, rejected or abandoned) with reason and
    // the replay its log became; false when it was no longer live.
    virtual bool closeLive(long long id, LiveState state, const std::optional<std::string>& reason,
                           std::optional<long long> replayId, long long nowMs) = 0;
    // The events of id in the frames [fromFrame, toFrame), in stream order.
    virtual std::vector<LiveEvent> liveEvents(long long id, long long fromFrame,
                                              long long toFrame) = 0;
    // The games live at nowMs, the oldest first.
    virtual std::vector<LiveGame> liveNow(long long nowMs) = 0;

    // Live checks (LiveChecker). A live game's check is held by one checker
    // under a lease, like a job; while a check lease runs, the replay its
    // game's final log became is left to that checker (claimJob passes over
    // it, claimJobOf takes it), so the verdict needs only the stream's end.

    // Hands the oldest live game that no checker holds (never claimed, or
    // its check lease ran out before nowMs) to the caller until nowMs +
    // leaseMs. Only games in state live are handed out.
    virtual std::optional<LiveCheckClaim> claimLiveCheck(long long nowMs, long long leaseMs) = 0;
    // While claim's token holds the check (whatever the game's state):
    // extends its lease to nowMs + leaseMs and stores how far the check has
    // replayed (checkedFrames, checkedScore). False when it no longer holds.
    virtual bool renewLiveCheck(const LiveCheckClaim& claim, long long checkedFrames,
                                long long checkedScore, long long nowMs, long long leaseMs) = 0;
    // Ends the check's lease, so a replay its game became goes to any worker;
    // false when the token no longer holds it.
    virtual bool releaseLiveCheck(const LiveCheckClaim& claim) = 0;
    // claimJob for one replay: claims replay id when it waits (queued, or
    // verifying with its lease run out before nowMs); nothing otherwise.
    virtual std::optional<VerifyJob> claimJobOf(long long id, long long nowMs,
                                                long long leaseMs) = 0;
};

// The store a --db value names: a postgresql:// or postgres:// URI opens
// PostgreSQL, anything else is the path of a SQLite file. Either creates or
// upgrades its schema first. Throws StoreError with the reason.
std::unique_ptr<HallStore> openHallStore(const std::string& db);

// True when db names a PostgreSQL database rather than a SQLite file.
bool isPostgresUri(const std::string& db);
