#pragma once

#include "backend/BackendFailure.h"
#include "store/PushedRow.h"
#include "support/Timestamp.h"
#include "sync/SyncScheduler.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>

namespace ferrow {

// The rows a push sent that are still dirty after it because the service's answer left them
// out or refused them, or could not be read. The service may well have stored them and
// announced the change, and this device hears that echo at once; sending the same rows again
// then would go round at network speed. So they wait, whatever other pushes the service
// confirms meanwhile: the first retry after `start`, each further one twice as long up to
// `cap`. Only a calm as long as `cap` after a retry, with nothing left out again, starts the
// wait over; a service that keeps leaving one row out while it confirms the others thus gets
// that row about once per `cap`. A row edited meanwhile carries a new stamp and goes out at once.
//
// The rows whose wait has ended stay known until a push carries them: the engine sends such
// clips in a push of their own, so a clip the service fails every time (too large for it,
// tripping a fault of its own) does not take newer ones down with it.
//
// Rows of a push that never reached the service (nothing to record here) go with the next
// cycle: the service cannot have stored them. Rows of a push whose fate is unknown (a time-out
// or a lost connection after the request went out, a gateway's page) may have been stored
// without a word, and a gateway that fails every answer would have them sent with every
// cycle: they go once more with the next cycle, and when that is not answered either they
// wait as above.
//
// Main thread only; the worker reads copies of held() and retrying().
class PushRetry {
public:
    // The rows waiting, each with the stamp it was sent with.
    class Held {
    public:
        bool contains(QStringView table, const PushedRow &row) const
        {
            const auto found = m_rows.constFind(key(table, row.id));
            return found != m_rows.cend() && *found == row.updatedAt;
        }
        qsizetype size() const { return m_rows.size(); }

    private:
        friend class PushRetry;
        static QString key(QStringView table, const QString &id) { return table.toString() + u'/' + id; }
        QHash<QString, Timestamp> m_rows;
    };

    // `due` runs on the scheduler when the waiting rows may go again.
    PushRetry(std::shared_ptr<SyncScheduler> scheduler, std::function<void()> due);

    // Called before the first settle (SyncEngine's Limits).
    void setTiming(std::chrono::milliseconds start, std::chrono::milliseconds cap);
    const Held &held() const { return m_held; }
    // The rows whose wait has ended, until a push carries them.
    const Held &retrying() const { return m_retrying; }

    // A push of `table` goes out with `rows`.
    void sending(QStringView table, const QList<PushedRow> &rows);

    // After a push of `table` that the service answered: `unconfirmed` are the rows it sent
    // that the answer did not confirm (all of them when it refused them); they wait.
    // `confirmed` are the others.
    void settle(QStringView table, const QList<PushedRow> &unconfirmed, const QList<PushedRow> &confirmed = {});
    // After a push of `table` that failed with `failure`: the service's own error holds the
    // rows as settle() does, except its 503 (its database away); a push that never went out
    // holds nothing; one that got no answer of the service holds the rows the second time.
    void failed(QStringView table, const QList<PushedRow> &sent, const BackendFailure &failure);
    // Another account: nothing waits, and the next wait starts short again.
    void reset();

private:
    void hold(QStringView table, const QList<PushedRow> &rows);
    void release();
    void forget(QStringView table, const QList<PushedRow> &rows);
    void failedUnanswered(QStringView table, const QList<PushedRow> &sent);

    std::shared_ptr<SyncScheduler> m_scheduler;
    std::function<void()> m_due;
    std::chrono::milliseconds m_start{}; // setTiming's
    std::chrono::milliseconds m_cap{};
    std::chrono::milliseconds m_wait{};
    // Rows wait exactly while the retry is armed.
    Held m_held;
    Held m_retrying; // released by the last retries, not yet pushed
    // Cancelled, never dropped, once armed: the retry's own callback may be running it.
    std::unique_ptr<SyncScheduler::Handle> m_timer;
    // Runs `cap` after a retry unless rows are left out again, and starts the wait over.
    std::unique_ptr<SyncScheduler::Handle> m_calm;
    // Keys of rows, with their stamps, that went out in a push without answer and have not
    // been answered since: the next such push holds them.
    QHash<QString, Timestamp> m_unanswered;
};

} // namespace ferrow
