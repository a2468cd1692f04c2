#include "CrashUploader.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>

namespace ferrow {

namespace {

constexpr std::chrono::seconds requestTimeout{30};

bool isFinal(int status)
{
    return (status >= 200 && status < 300) || (status >= 400 && status < 500 && status != 429);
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
    if (event && m_beforeSend)
        event = m_beforeSend(std::move(*event));
    if (!event) {
        QFile::remove(path);
        return;
    }
    QNetworkRequest request(m_endpoint.envelopeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
    request.setRawHeader("X-Sentry-Auth", m_endpoint.authHeader());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
    QNetworkReply *reply = m_network.post(request, envelope(*event));
    ++m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] { finished(reply, path); });
}

void CrashUploader::finished(QNetworkReply *reply, const QString &path)
{
    reply->deleteLater();
    // An abandoned request has no status and goes back to waiting like a lost connection.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isFinal(status))
        QFile::remove(path);
    else
        m_spool.release(path);
    if (--m_inFlight == 0)
        Q_EMIT idle();
}

void CrashUploader::abandon()
{
    for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
        reply->abort();
}

} // namespace ferrow
