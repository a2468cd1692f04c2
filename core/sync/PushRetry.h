#pragma once

#include "store/PushedRow.h"
#include "support/Timestamp.h"
#include "sync/SyncScheduler.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ferrow {

// The rows a push sent that are still dirty after it because the server's answer left them
// out or refused them, or could not be read. The server may well have stored them and
// announced the change, and this device hears that echo at once; sending the same rows again
// then would go round at network speed. So they wait, whatever other pushes the server
// confirms meanwhile: the first retry after `start`, each further one twice as long up to
// `cap`. Only a calm as long as `cap` after a retry, with nothing left out again, starts the
// wait over; a server that keeps leaving one row out while it confirms the others thus gets
// that row about once per `cap`. A row edited meanwhile carries a new stamp and goes out at once.
//
// Rows whose push got no answer at all (no connection, a time-out, a 5xx) do not wait: the
// service most likely never saw them, so they go with the next cycle and with the first push
// that gets through once it is back. Only when the service was heard from since an earlier
// push failed so is it there after all, storing what it does not answer: then they wait too,
// and keep waiting after each such failure until the service answers a push again (its
// announcement of a later push may come after the retry).
//
// Main thread only; the worker reads a copy of held().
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

    // After a push of `table` that the service answered: `unconfirmed` are the rows it sent
    // that the answer did not confirm (all of them when it refused them); they wait.
    void settle(QStringView table, const QList<PushedRow> &unconfirmed);
    // After a push of `table` that got no answer of the service. `heardWhenSent` is
    // heardCount() when the push went out.
    void failedOnTheWay(QStringView table, const QList<PushedRow> &sent, quint64 heardWhenSent);
    // The service spoke up on its own: it announced a change.
    void heardFromService() { ++m_heard; }
    quint64 heardCount() const { return m_heard; }
    // Another account: nothing waits, and the next wait starts short again.
    void reset();

private:
    void hold(QStringView table, const QList<PushedRow> &rows);
    void release();

    std::shared_ptr<SyncScheduler> m_scheduler;
    std::function<void()> m_due;
    std::chrono::milliseconds m_start{}; // setTiming's
    std::chrono::milliseconds m_cap{};
    std::chrono::milliseconds m_wait{};
    // Rows wait exactly while the retry is armed.
    Held m_held;
    // Cancelled, never dropped, once armed: the retry's own callback may be running it.
    std::unique_ptr<SyncScheduler::Handle> m_timer;
    // Runs `cap` after a retry unless rows are left out again, and starts the wait over.
    std::unique_ptr<SyncScheduler::Handle> m_calm;
    quint64 m_heard = 0;
    // heardCount() when the last push that got no answer went out; none once one is answered.
    std::optional<quint64> m_unansweredSince;
    // Keys of rows the service stored without answering, until it answers a push again.
    QSet<QString> m_storedUnanswered;
};

} // namespace ferrow
