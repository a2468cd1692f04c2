#pragma once

#include "platform/Updater.h"

#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QSettings;

namespace ferrow {

// When automatic update checks run: first a while after launch, then periodically.
struct UpdateSchedule {
    std::chrono::milliseconds firstCheck = std::chrono::minutes(2);
    std::chrono::milliseconds period = std::chrono::hours(24);
};

// Update checks against a release feed fixed at build time. Without a feed URL (the
// default for distribution builds, whose package manager updates us) it can never check.
// The feed is JSON {"version": "1.2.3", "url": "https://..."}; a newer version is only
// announced with its link, nothing is downloaded or run. While the automatic flag is on
// (stored in the given settings under "Updates/automaticallyChecks") it checks on its own
// schedule and speaks up only about a newer version.
class FeedUpdater final : public Updater {
    Q_OBJECT
public:
    // feed defaults to the URL configured at build time.
    FeedUpdater(QSettings &settings, QUrl feed = configuredFeed(), UpdateSchedule schedule = {},
                QObject *parent = nullptr);

    // The feed it checks: the one given, unless that is not HTTPS.
    bool namesReleaseFeed() const override;
    bool canCheckForUpdates() const override;
    bool automaticallyChecks() const override;
    void setAutomaticallyChecks(bool enabled) override;
    void checkForUpdates() override;

    static QUrl configuredFeed();
    // Whether dotted version a is newer than b ("1.10" > "1.9").
    static bool isNewer(const QString &a, const QString &b);

private:
    enum class Started { byUser, bySchedule };
    void check(Started started);
    void setBusy(bool busy);

    QSettings &m_settings;
    QUrl m_feed;
    QNetworkAccessManager *m_network = nullptr;
    bool m_busy = false;
    QTimer m_timer;
};

} // namespace ferrow
