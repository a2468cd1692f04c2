#pragma once

#include "backend/SupabaseREST.h"
#include "store/AppDatabase.h"
#include "store/ClipboardItem.h"
#include "store/Folder.h"
#include "store/PushedRow.h"
#include "support/Failure.h"
#include "sync/MasterKey.h"
#include "sync/PushRetry.h"
#include "sync/SyncState.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace ferrow {

class SupabaseAuth;

// Keeps the local text clips and pinboards in step with the backend tables "items" and
// "folders": each cycle pushes what changed here, pulls what changed elsewhere by the
// server's revision, opens it with the master key, applies it newer-wins and merges
// clips copied on several devices. Rows a push leaves dirty because of the service's
// answer go again on a backoff (PushRetry), never just because this device hears its own
// push come back; rows whose push never reached the service go with the next cycle.
//
// A main-thread QObject: network steps are coroutines, while sealing, opening, hashing
// and every database operation run on the engine's own one-thread pool. Calls arriving
// during a cycle turn into exactly one more cycle.
//
// The account epoch changes with every key change (unlock, sign-out). A cycle remembers
// the epoch it started in and writes nothing to the database once it has moved on, so a
// cycle overtaken by a sign-out cannot move the next account's cursors or clear its
// dirty flags; the detach of sign-out runs between cycles.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    using State = SyncState;
    using Row = SupabaseREST::Row;

    class Failure : public ferrow::Failure {
    public:
        static Failure cannotDecrypt(qint64 count);
        qint64 count() const noexcept { return m_count; }

    private:
        Failure(qint64 count, QString description);
        qint64 m_count;
    };

    struct Limits {
        int pushBatch = 200;
        int pageSize = 500;
        // Upper bound of one push request's JSON body; a clip that cannot fit alone stays local.
        qint64 requestBytes = 8 * 1024 * 1024;
        // How long a detach waits for the running cycle before it runs anyway.
        std::chrono::milliseconds detachWait{5000};
        // Rows the service's answer left dirty go again after the start wait, then after
        // twice as long each time up to the cap; see PushRetry. The cap is the periodic
        // sync's minute.
        std::chrono::milliseconds retryStart{2'000};
        std::chrono::milliseconds retryCap{60'000};
    };

    // The scheduler times the retries of pushes (see retryDue).
    SyncEngine(AppDatabase database, SupabaseAuth *auth, SupabaseREST rest, std::shared_ptr<SyncScheduler> scheduler,
               QObject *parent = nullptr);
    ~SyncEngine() override;

    void setLimits(const Limits &limits);

    // Sets or clears the key; either way the account epoch moves on. A stored key that is
    // not 32 bytes never gets here: MasterKey cannot hold one.
    void setMasterKey(std::optional<MasterKey> key);

    // Runs cycles until none more was asked for and returns the final state; while cycles
    // run, asks for one more and returns the current state at once. Never throws.
    QCoro::Task<State> syncNow();
    const State &state() const { return m_state; }
    bool isRunning() const { return m_running; }

    // Sign-out's detach (cursors cleared, live text and pinboards dirty), run after the
    // running cycle and before the next one; when that cycle has not ended within
    // Limits::detachWait, at once (the account epoch moves first, so the cycle's later
    // writes are refused). Database errors are ignored.
    QCoro::Task<> detachFromAccount();

    // Cycles run since creation; for benchmarks and tests.
    qint64 cycleCount() const { return m_cycles; }

    // Row conversions: an "items" row carries eleven keys, a "folders" row seven. Text and
    // pinboard names leave only sealed, content hashes only keyed, ids lower-case. Writing
    // throws ItemCrypto::Failure; reading never throws and gives nothing for an undecodable
    // row, which includes a live clip whose opened text does not give the row's keyed hash
    // (its sealed text was taken from another row), and any row with a date the history
    // cannot store (outside years 1 to 9999, Timestamp::latest) or a "deleted_at" that is
    // neither null nor such a date. A pulled row is also undecodable when its revision is
    // missing or outside 0…2^63−1 (see PageRevisions).
    static Row itemRow(const ClipboardItem &item, const MasterKey &key, const QString &userID);
    static Row folderRow(const Folder &folder, const MasterKey &key, const QString &userID);
    static std::optional<ClipboardItem> decode(const Row &row, const MasterKey &key);
    static std::optional<Folder> decodeFolder(const Row &row, const MasterKey &key);

Q_SIGNALS:
    // A detach asked for during a running cycle has run.
    void detached();
    // Rows a push left dirty may go again: the engine needs a cycle it cannot start itself,
    // since whoever calls syncNow() publishes the outcome.
    void retryDue();

private:
    struct Cycle;
    class Superseded;
    // The two pulled tables, each paged by its own stored cursor.
    enum class Stream { Items, Folders };
    struct FetchedPage;
    // What a push's answer says of the rows sent.
    struct Kept {
        QList<PushedRow> stored;
        QList<PushedRow> turnedDown; // left out of the answer
    };
    static QString storedColumns();
    static Kept keptRows(const QList<PushedRow> &pushed, const QList<Row> &answer);
    QCoro::Task<Kept> upsert(const Cycle &cycle, QString table, QByteArray body, QList<PushedRow> pushed);
    static void logTurnedDown(qint64 count, const char *what);

    QCoro::Task<> runLoop();
    QCoro::Task<State> runCycle();
    QCoro::Task<> pushFolders(Cycle &cycle);
    QCoro::Task<> push(Cycle &cycle);
    QCoro::Task<FetchedPage> fetchPage(Stream stream);
    QCoro::Task<> pullFolders(Cycle &cycle);
    QCoro::Task<qint64> pull(Cycle &cycle);
    QCoro::Task<> runDetach();


    AppDatabase m_database;
    QPointer<SupabaseAuth> m_auth;
    SupabaseREST m_rest;
    Limits m_limits;
    std::shared_ptr<const MasterKey> m_key;
    std::shared_ptr<std::atomic<quint64>> m_epoch = std::make_shared<std::atomic<quint64>>(0);
    State m_state;
    bool m_running = false;
    bool m_rerun = false;
    bool m_detachPending = false;
    qint64 m_cycles = 0;
    PushRetry m_retry;
    QThreadPool m_worker;
};

} // namespace ferrow
