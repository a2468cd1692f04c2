#include "CrashUploader.h"

#include "CrashPost.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <chrono>

namespace ferrow {

namespace {

constexpr std::chrono::seconds requestTimeout{30};
// A report this old is not sent any more, whatever kept it waiting.
constexpr qint64 maxAgeSeconds = 7 * 24 * 3600;

bool isFinal(int status)
{
    return (status >= 200 && status < 300) || (status >= 400 && status < 500 && status != 429);
}

bool isTooOld(const CrashEvent &event)
{
    return QDateTime::currentSecsSinceEpoch() - event.timestamp > maxAgeSeconds;
}

} // namespace

CrashUploader::CrashUploader(CrashEndpoint endpoint, CrashSpool spool, Filter beforeSend, QObject *parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_spool(std::move(spool))
    , m_beforeSend(std::move(beforeSend))
{
}

CrashUploader::~CrashUploader() = default;

QByteArray CrashUploader::envelope(const CrashEvent &event)
{
    const QByteArray payload = QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact);
    const QJsonObject header{
        {QStringLiteral("event_id"), event.eventId},
        {QStringLiteral("sent_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    const QJsonObject item{
        {QStringLiteral("type"), QStringLiteral("event")},
        {QStringLiteral("length"), payload.size()},
        {QStringLiteral("content_type"), QStringLiteral("application/json")},
    };
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
           QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

void CrashUploader::send(const QStringList &sendingPaths)
{
    for (const QString &path : sendingPaths)
        sendOne(path);
    if (m_inFlight == 0)
        Q_EMIT idle();
}

void CrashUploader::sendOne(const QString &path)
{
    std::optional<CrashEvent> event = CrashSpool::read(path);
    if (event && isTooOld(*event))
        event.reset();
    if (event && m_beforeSend)
        event = m_beforeSend(std::move(*event));
    if (!event) {
        QFile::remove(path);
        return;
    }
    // Only what the envelope format needs: no language or user agent of the user's system.
    const CrashPost::Headers headers{{"Content-Type", "application/x-sentry-envelope"},
                                     {"X-Sentry-Auth", m_endpoint.authHeader()}};
    auto *post = new CrashPost(m_endpoint.envelopeUrl, headers, envelope(*event), requestTimeout, this);
    ++m_inFlight;
    connect(post, &CrashPost::finished, this, [this, post, path](int status) { finished(post, status, path); });
}

void CrashUploader::finished(CrashPost *post, int status, const QString &path)
{
    post->deleteLater();
    // An abandoned request has no status and goes back to waiting like a lost connection;
    // a server that answered but did not take the report counts towards giving it up.
    if (isFinal(status))
        QFile::remove(path);
    else
        m_spool.release(path, status == 0 ? CrashSpool::Outcome::Unsent : CrashSpool::Outcome::Refused);
    if (--m_inFlight == 0)
        Q_EMIT idle();
}

void CrashUploader::abandon()
{
    for (CrashPost *post : findChildren<CrashPost *>(Qt::FindDirectChildrenOnly))
        post->abort();
}

} // namespace ferrow
