#pragma once

#include "HttpMessage.h"
#include "ScriptedAnswer.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QQueue>

#include <optional>

namespace ferrow::service {

struct RecordedFrame {
    enum class Direction { Received, Sent };
    int socketId = 0;
    Direction direction = Direction::Received;
    QByteArray payload;
    bool binary = false;
};

struct SocketEvent {
    enum class Kind { Opened, Closed };
    int socketId = 0;
    Kind kind = Kind::Opened;
    int closeCode = 0; // the code the client sent; 1006 when the connection just ended
};

struct OutboxMail {
    enum class Kind { Confirmation, Recovery };
    Kind kind = Kind::Recovery;
    QString email;
    QString redirectTo;
    QString token; // the one-time token the mailed link would carry
};

struct Violation {
    HttpRequest request;
    QString reason;
};

// Everything tests script and read, shared between the test thread and the service thread.
// Mutable state: every member below, guarded by m_mutex.
class BackendJournal {
public:
    // Tests read back every request and frame; the standalone service keeps none, since
    // bodies carry passwords and tokens and a long-running service would grow without bound.
    enum class Recording { On, Off };

    explicit BackendJournal(Recording recording = Recording::On) : m_recording(recording) {}

    void script(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer);
    void clearScripts();
    // The queued answer for this request; the last answer of a queue stays for later requests.
    std::optional<ScriptedAnswer> takeScripted(const QByteArray &method, const QByteArray &path);
    bool hasScripts() const;

    void setRealtimeBehaviour(const RealtimeBehaviour &behaviour);
    RealtimeBehaviour realtimeBehaviour() const;

    void recordRequest(const HttpRequest &request);
    void recordViolation(const HttpRequest &request, const QString &reason);
    void recordFrame(const RecordedFrame &frame);
    void recordSocketEvent(const SocketEvent &event);
    void recordMail(const OutboxMail &mail);

    QList<HttpRequest> requests() const;
    QList<Violation> violations() const;
    QList<RecordedFrame> frames() const;
    QList<SocketEvent> socketEvents() const;
    QList<OutboxMail> outbox() const;
    void clearRecords();

private:
    const Recording m_recording;
    mutable QMutex m_mutex;
    QHash<QByteArray, QQueue<ScriptedAnswer>> m_scripts;
    RealtimeBehaviour m_realtime;
    QList<HttpRequest> m_requests;
    QList<Violation> m_violations;
    QList<RecordedFrame> m_frames;
    QList<SocketEvent> m_socketEvents;
    QList<OutboxMail> m_outbox;
};

} // namespace ferrow::service
