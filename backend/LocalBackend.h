#pragma once

#include "BackendJournal.h"
#include "BackendOptions.h"
#include "RowChange.h"

#include <QThread>
#include <QUrl>

#include <functional>

namespace ferrow::service {

class BackendServer;

// The local account service for tests and for trying sync: runs BackendServer on its own
// thread so blocking database work and deliberately hanging answers never stall the caller's
// event loop. Every method is called from the owning (test) thread; recorded data is copied out.
class LocalBackend {
public:
    explicit LocalBackend(BackendOptions options = {});
    ~LocalBackend();
    LocalBackend(const LocalBackend &) = delete;
    LocalBackend &operator=(const LocalBackend &) = delete;

    // Throws ferrow::Failure when the port or the database cannot be opened.
    quint16 start();
    void stop();

    quint16 port() const { return m_port; }
    QUrl baseUrl() const;
    const QString &anonKey() const { return m_options.anonKey; }

    // Scripting and recordings (thread-safe).
    BackendJournal &journal() { return m_journal; }
    void script(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer)
    {
        m_journal.script(method, path, answer);
    }
    QList<HttpRequest> requests() const { return m_journal.requests(); }
    QList<Violation> violations() const { return m_journal.violations(); }
    QList<OutboxMail> outbox() const { return m_journal.outbox(); }
    QList<RecordedFrame> frames() const { return m_journal.frames(); }
    QList<SocketEvent> socketEvents() const { return m_journal.socketEvents(); }
    void setRealtimeBehaviour(const RealtimeBehaviour &behaviour) { m_journal.setRealtimeBehaviour(behaviour); }

    // Realtime faults and scripted changes, run on the service thread.
    void sendFrame(const QByteArray &payload, bool binary = false);
    void dropWebSockets();
    void closeWebSockets(int closeCode);
    int openWebSockets();
    void publishChange(const RowChange &change);

    // Marks an account awaiting confirmation as confirmed, as following the mailed link would.
    void confirmEmail(const QString &email);

private:
    void onServiceThread(const std::function<void(BackendServer &)> &work);

    BackendOptions m_options;
    BackendJournal m_journal;
    QThread m_thread;
    QObject m_context; // lives on m_thread: the target of every call into the service
    BackendServer *m_server = nullptr;
    quint16 m_port = 0;
};

} // namespace ferrow::service
