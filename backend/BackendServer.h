#pragma once

#include "BackendJournal.h"
#include "BackendOptions.h"
#include "RowChange.h"

#include <QObject>

#include <memory>

class QTcpServer;

namespace ferrow::service {

class HttpConnection;
class RealtimeHub;
class StatefulBackend;

// The service on one loopback port: HTTP/1.1 for auth/v1, rest/v1 and functions/v1, and the
// realtime websocket on the same port. Scripted answers win over the stateful backend, so
// faults can be injected into a real flow. Lives on the service thread (see LocalBackend).
class BackendServer : public QObject {
    Q_OBJECT
public:
    BackendServer(const BackendOptions &options, BackendJournal &journal, QObject *parent = nullptr);
    ~BackendServer() override;

    // Opens the database (when configured) and listens; returns the bound port.
    quint16 start();
    RealtimeHub &realtime() { return *m_realtime; }
    StatefulBackend *stateful() { return m_stateful.get(); }
    void publish(const QList<RowChange> &changes);

private:
    void onNewConnection();
    void onRequest(HttpConnection *connection, const HttpRequest &request);
    void onUpgrade(HttpConnection *connection, const HttpRequest &head);
    std::optional<HttpResponse> apiKeyRefusal(const QString &presentedKey) const;
    void play(HttpConnection *connection, const ScriptedAnswer &answer);
    void answerStatefully(HttpConnection *connection, const HttpRequest &request);
    std::optional<QString> userForToken(const QString &token);

    BackendOptions m_options;
    BackendJournal &m_journal;
    QTcpServer *m_listener;
    RealtimeHub *m_realtime;
    std::unique_ptr<StatefulBackend> m_stateful;
};

} // namespace ferrow::service
