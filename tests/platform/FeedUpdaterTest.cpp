/*
 * Checks FeedUpdater's rule that checks need an https feed, its persisted automatic-check switch
 * and its numeric version comparison. Each updater reads and writes a QSettings over an INI file
 * in a temporary folder, so a value one instance stores is what the next instance reads.
 */
#include "platform/FeedUpdater.h"

#include "support/TempDir.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(FeedUpdater, CannotCheckWithoutAnHttpsFeed)
{
    test::TempDir dir;
    QSettings settings(dir.filePath(QStringLiteral("u.ini")), QSettings::IniFormat);
    // An empty URL, plain http and a local file each leave checks impossible, and calling
    // checkForUpdates on such an updater has no visible effect.
    for (const QUrl &feed : {QUrl(), QUrl(QStringLiteral("http://example.org/feed.json")),
                             QUrl(QStringLiteral("file:///tmp/feed.json"))}) {
        SCOPED_TRACE(feed.toString().toStdString());
        FeedUpdater updater(settings, feed);
        EXPECT_FALSE(updater.canCheckForUpdates());
        EXPECT_FALSE(updater.namesReleaseFeed()); // the General pane shows checks off
        updater.checkForUpdates(); // does nothing, shows nothing
    }
    FeedUpdater https(settings, QUrl(QStringLiteral("https://example.org/feed.json")));
    EXPECT_TRUE(https.canCheckForUpdates());
    EXPECT_TRUE(https.namesReleaseFeed());
}

TEST(FeedUpdater, AutomaticChecksDefaultOnAndPersist)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("u.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        FeedUpdater updater(settings, QUrl());
        EXPECT_TRUE(updater.automaticallyChecks());
        updater.setAutomaticallyChecks(false);
    }
    QSettings settings(path, QSettings::IniFormat);
    EXPECT_FALSE(FeedUpdater(settings, QUrl()).automaticallyChecks());
}

TEST(FeedUpdater, ComparesVersionsNumerically)
{
    // isNewer(a, b) compares dot-separated parts as numbers: 1.10 is newer than 1.9 although it
    // sorts lower as text, 0.0.9 is older than 0.1, and 1.0 is not newer than 1.0.0.
    const struct {
        const char *a, *b;
        bool newer;
    } rows[] = {
        {"1.10", "1.9", true}, {"0.2.0", "0.1.9", true}, {"1.0", "1.0.0", false},
        {"0.1.0", "0.1.0", false}, {"0.0.9", "0.1", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(FeedUpdater::isNewer(QString::fromLatin1(row.a), QString::fromLatin1(row.b)), row.newer);
    }
}
