/*
 * Schedules and runs update checks. The constructor drops a non-HTTPS feed and, only with a valid
 * one, creates the network manager and a timer that fires first after firstCheck and then every
 * period. Each check, whether from the timer or the user, goes through check(): it marks the
 * updater busy, fetches the feed, parses at most 64 KiB of it and compares the version with the
 * application's. Checks the user started alert on every outcome; scheduled ones alert only about a
 * newer version and otherwise just log.
 */
#include "platform/FeedUpdater.h"

#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QVersionNumber>

#ifndef FERROW_UPDATE_FEED_URL
#define FERROW_UPDATE_FEED_URL ""
#endif

namespace ferrow {

namespace {

constexpr auto automaticKey = "Updates/automaticallyChecks";
constexpr qint64 maxFeedSize = 64 * 1024;

struct Release {
    QString version;
    QUrl page;
};

std::optional<Release> parseFeed(const QByteArray &bytes)
{
    // A body that is not a JSON object gives an empty object, which the empty-version test then
    // rejects.
    const QJsonObject feed = QJsonDocument::fromJson(bytes).object();
    Release release{feed.value(QStringLiteral("version")).toString(),
                    QUrl(feed.value(QStringLiteral("url")).toString(), QUrl::StrictMode)};
    // The link is shown to the user; only a web page over HTTPS is acceptable.
    if (release.version.isEmpty() || QVersionNumber::fromString(release.version).isNull()
        || release.page.scheme() != QLatin1String("https"))
        return std::nullopt;
    return release;
}

void showOutcome(const std::optional<Release> &newer, const QString &error)
{
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    // An error takes precedence over a release; plain text format keeps feed content from being
    // rendered as markup.
    if (!error.isEmpty()) {
        box.setIcon(QMessageBox::Warning);
        box.setText(QObject::tr("Could not check for updates."));
        box.setInformativeText(error);
    } else if (newer) {
        box.setIcon(QMessageBox::Information);
        box.setText(QObject::tr("Version %1 is available.").arg(newer->version));
        box.setInformativeText(newer->page.toString());
    } else {
        box.setIcon(QMessageBox::Information);
        box.setText(QObject::tr("You are up to date."));
    }
    box.exec();
}

} // namespace

FeedUpdater::FeedUpdater(QSettings &settings, QUrl feed, UpdateSchedule schedule, QObject *parent)
    : Updater(parent)
    , m_settings(settings)
    , m_feed(std::move(feed))
{
    // Only an HTTPS feed is fetched: what it says is shown to the user as a link.
    if (m_feed.scheme() != QLatin1String("https"))
        m_feed.clear();
    // Without a valid feed no network manager exists, so canCheckForUpdates stays false and the
    // timer never starts.
    if (!m_feed.isValid())
        return;
    m_network = new QNetworkAccessManager(this);
    m_timer.setInterval(schedule.firstCheck);
    connect(&m_timer, &QTimer::timeout, this, [this, schedule] {
        // After the first tick the interval switches to the period. The flag is read at each tick,
        // so turning checks on later takes effect without a restart.
        m_timer.setInterval(schedule.period);
        if (automaticallyChecks())
            check(Started::bySchedule);
    });
    m_timer.start();
}

QUrl FeedUpdater::configuredFeed()
{
    return QUrl(QString::fromUtf8(FERROW_UPDATE_FEED_URL), QUrl::StrictMode);
}

bool FeedUpdater::namesReleaseFeed() const
{
    return m_feed.isValid();
}

bool FeedUpdater::canCheckForUpdates() const
{
    return m_network && !m_busy;
}

bool FeedUpdater::automaticallyChecks() const
{
    // Missing from the settings means on.
    return m_settings.value(QString::fromLatin1(automaticKey), true).toBool();
}

void FeedUpdater::setAutomaticallyChecks(bool enabled)
{
    m_settings.setValue(QString::fromLatin1(automaticKey), enabled);
    // sync writes the change to storage at once rather than later.
    m_settings.sync();
}

bool FeedUpdater::isNewer(const QString &a, const QString &b)
{
    return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
}

void FeedUpdater::checkForUpdates()
{
    check(Started::byUser);
}

void FeedUpdater::check(Started started)
{
    // Ignored while a check is running, so at most one request is in flight.
    if (!canCheckForUpdates())
        return;
    setBusy(true);
    QNetworkRequest request(m_feed);
    // A transfer that stalls for 15 seconds is aborted and reported as an error.
    request.setTransferTimeout(15000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, started] {
        // deleteLater, because the reply is still emitting finished when this runs.
        reply->deleteLater();
        // Cleared before any alert, so canCheckForUpdates is true again while the modal box is
        // open.
        setBusy(false);
        const bool byUser = started == Started::byUser;
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(log::platform) << "Update check failed:" << reply->errorString();
            if (byUser)
                showOutcome(std::nullopt, reply->errorString());
            return;
        }
        // read stops at maxFeedSize; a longer feed is cut off and then fails to parse.
        const auto release = parseFeed(reply->read(maxFeedSize));
        if (!release) {
            qCWarning(log::platform) << "Update check failed: unreadable release feed";
            if (byUser)
                showOutcome(std::nullopt, tr("The release feed could not be read."));
            return;
        }
        // An equal or older version is not newer; a user-started check then reports "up to date".
        const bool newer = isNewer(release->version, QCoreApplication::applicationVersion());
        if (newer || byUser)
            showOutcome(newer ? release : std::nullopt, {});
    });
}

void FeedUpdater::setBusy(bool busy)
{
    // Emitted on every call, so listeners re-read canCheckForUpdates.
    m_busy = busy;
    Q_EMIT canCheckForUpdatesChanged();
}

} // namespace ferrow
