#pragma once

#include "CrashEndpoint.h"
#include "CrashEvent.h"
#include "CrashSpool.h"

#include <QObject>

#include <functional>
#include <optional>

namespace ferrow {

class CrashPost;

// Sends claimed spool reports to the endpoint, one request each, as Sentry envelopes.
// A report leaves the spool when the server took it or refused it for good (4xx other than
// 429); after a network failure or a server error it goes back to waiting for the next
// start, until the server has refused it three times or it is a week old. Lives on the
// main thread.
class CrashUploader : public QObject {
    Q_OBJECT
public:
    using Filter = std::function<std::optional<CrashEvent>(CrashEvent)>;

    CrashUploader(CrashEndpoint endpoint, CrashSpool spool, Filter beforeSend, QObject *parent = nullptr);
    ~CrashUploader() override;

    // Reads, filters and sends each report; a file that is not a report is deleted.
    void send(const QStringList &sendingPaths);
    // Stops every request in flight; their reports go back to waiting. Quitting must not
    // cost a report; when consent is withdrawn the caller empties the spool afterwards.
    void abandon();
    bool isIdle() const { return m_inFlight == 0; }

    static QByteArray envelope(const CrashEvent &event);

Q_SIGNALS:
    void idle();

private:
    void sendOne(const QString &path);
    void finished(CrashPost *post, int status, const QString &path);

    CrashEndpoint m_endpoint;
    CrashSpool m_spool;
    Filter m_beforeSend;
    int m_inFlight = 0;
};

} // namespace ferrow
