#pragma once

#include "platform/Updater.h"

#include <QUrl>

class QNetworkAccessManager;
class QSettings;

namespace ferrow {

// Update checks against a release feed fixed at build time. Without a feed URL (the
// default for distribution builds, whose package manager updates us) it can never check.
// The feed is JSON {"version": "1.2.3", "url": "https://..."}; a newer version is only
// announced with its link, nothing is downloaded or run. The automatic flag is stored in
// the given settings under "Updates/automaticallyChecks".
class FeedUpdater final : public Updater {
    Q_OBJECT
public:
    // feed defaults to the URL configured at build time.
    FeedUpdater(QSettings &settings, QUrl feed = configuredFeed(), QObject *parent = nullptr);

    bool canCheckForUpdates() const override;
    bool automaticallyChecks() const override;
    void setAutomaticallyChecks(bool enabled) override;
    void checkForUpdates() override;

    static QUrl configuredFeed();
    // Whether dotted version a is newer than b ("1.10" > "1.9").
    static bool isNewer(const QString &a, const QString &b);

private:
    void setBusy(bool busy);

    QSettings &m_settings;
    QUrl m_feed;
    QNetworkAccessManager *m_network = nullptr;
    bool m_busy = false;
};

} // namespace ferrow
