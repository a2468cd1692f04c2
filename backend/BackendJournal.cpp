/*
 * Holds scripted answers and traffic records behind one mutex, so the test thread and the service
 * thread can use it at once. Scripts queue per method and path; takeScripted walks each queue down
 * to its last answer, which then repeats. Requests, violations, frames and socket events are
 * dropped when recording is off, while mail is kept in either mode.
 */
#include "BackendJournal.h"

#include <QMutexLocker>

namespace ferrow::service {

namespace {
QByteArray scriptKey(const QByteArray &method, const QByteArray &path)
{
    // The method is uppercased, so "get" and "GET" share a queue, keyed like "GET /auth/v1/user".
    return method.toUpper() + ' ' + path;
}
} // namespace

void BackendJournal::script(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer)
{
    QMutexLocker lock(&m_mutex);
    m_scripts[scriptKey(method, path)].enqueue(answer);
}

void BackendJournal::clearScripts()
{
    QMutexLocker lock(&m_mutex);
    m_scripts.clear();
}

std::optional<ScriptedAnswer> BackendJournal::takeScripted(const QByteArray &method, const QByteArray &path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_scripts.find(scriptKey(method, path));
    if (it == m_scripts.end() || it->isEmpty())
        return std::nullopt;
    // With a queue [A, B], the first call returns A and removes it; every later call returns B
    // without removing it.
    return it->size() > 1 ? it->dequeue() : it->head();
}

bool BackendJournal::hasScripts() const
{
    QMutexLocker lock(&m_mutex);
    return !m_scripts.isEmpty();
}

void BackendJournal::setRealtimeBehaviour(const RealtimeBehaviour &behaviour)
{
    QMutexLocker lock(&m_mutex);
    m_realtime = behaviour;
}

RealtimeBehaviour BackendJournal::realtimeBehaviour() const
{
    QMutexLocker lock(&m_mutex);
    return m_realtime;
}

void BackendJournal::recordRequest(const HttpRequest &request)
{
    // m_recording is const, so it is read before taking the lock.
    if (m_recording == Recording::Off)
        return;
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

void BackendJournal::recordViolation(const HttpRequest &request, const QString &reason)
{
    if (m_recording == Recording::Off)
        return;
    QMutexLocker lock(&m_mutex);
    m_violations.append({request, reason});
}

void BackendJournal::recordFrame(const RecordedFrame &frame)
{
    if (m_recording == Recording::Off)
        return;
    QMutexLocker lock(&m_mutex);
    m_frames.append(frame);
}

void BackendJournal::recordSocketEvent(const SocketEvent &event)
{
    if (m_recording == Recording::Off)
        return;
    QMutexLocker lock(&m_mutex);
    m_socketEvents.append(event);
}

void BackendJournal::recordMail(const OutboxMail &mail)
{
    // Not gated by Recording: the outbox is filled in every mode.
    QMutexLocker lock(&m_mutex);
    m_outbox.append(mail);
}

QList<HttpRequest> BackendJournal::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<Violation> BackendJournal::violations() const
{
    QMutexLocker lock(&m_mutex);
    return m_violations;
}

QList<RecordedFrame> BackendJournal::frames() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames;
}

QList<SocketEvent> BackendJournal::socketEvents() const
{
    QMutexLocker lock(&m_mutex);
    return m_socketEvents;
}

QList<OutboxMail> BackendJournal::outbox() const
{
    QMutexLocker lock(&m_mutex);
    return m_outbox;
}

// Scripts and the realtime behaviour are left as they are.
void BackendJournal::clearRecords()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
    m_violations.clear();
    m_frames.clear();
    m_socketEvents.clear();
    m_outbox.clear();
}

} // namespace ferrow::service
