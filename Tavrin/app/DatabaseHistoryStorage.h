#pragma once

#include "HistoryStorage.h"

#include "store/AppDatabase.h"
#include "store/BlobStore.h"

#include <QList>
#include <QPointer>
#include <QThreadPool>

namespace ferrow {

class Housekeeping;

// The history's storage over its database and blob folder, shrunk by housekeeping. It
// reports the housekeeping's prunes and sweeps as possible changes; new clips are for its
// owner to report. Main thread; the housekeeping may go first.
class DatabaseHistoryStorage final : public HistoryStorage {
    Q_OBJECT

public:
    DatabaseHistoryStorage(AppDatabase database, BlobStore blobs, Housekeeping &housekeeping,
                           QObject *parent = nullptr);
    // Waits for a count under way (one query and one walk of the blob folder).
    ~DatabaseHistoryStorage() override;

    void countFigures(QObject *receiver, Receive receive) override;
    void applyRetention() override;
    void clearHistory() override;

private:
    struct Request {
        QPointer<QObject> receiver;
        Receive receive;
    };

    void startCount();
    void deliver(const Figures &figures);

    AppDatabase m_database;
    BlobStore m_blobs;
    QPointer<Housekeeping> m_housekeeping;
    QList<Request> m_counting; // answered by the count under way
    QList<Request> m_waiting;  // answered by the count after it
    QThreadPool m_counter;
};

} // namespace ferrow
