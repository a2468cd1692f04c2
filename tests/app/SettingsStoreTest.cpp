#include "app/SettingsStore.h"

#include "platform/FakeLoginItem.h"
#include "support/TempDir.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // Settings files as a previous launch (or a hand edit) left them on disk.
    std::unique_ptr<QSettings> settingsWith(const QByteArray &ini)
    {
        const QString path = dir.filePath(QStringLiteral("settings-%1.ini").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    }

    test::TempDir dir;
    FakeLoginItem loginItem;
    int files = 0;
};

} // namespace

TEST_F(SettingsStoreTest, FreshInstallReadsDefaultsAndWritesNothing)
{
    auto settings = settingsWith({});
    SettingsStore store(*settings, loginItem);
    EXPECT_TRUE(store.ignoredBundleIDs().isEmpty());
    EXPECT_FALSE(store.pasteAsPlainText());
    EXPECT_TRUE(store.pasteAutomatically());
    EXPECT_FALSE(store.crashReporting());
    EXPECT_FALSE(store.hasCompletedFirstRun());
    EXPECT_FALSE(store.launchAtLogin());
    EXPECT_TRUE(settings->allKeys().isEmpty());
}

TEST_F(SettingsStoreTest, ReadsStoredValuesAndFallsBackOnBadOnes)
{
    auto settings = settingsWith("[General]\n"
                                 "ferrow.pasteAsPlainText.v1=true\n"
                                 "ferrow.pasteAutomatically.v1=false\n"
                                 "ferrow.crashReporting.v1=banana\n"
                                 "ferrow.hasCompletedFirstRun.v1=1\n"
                                 "ferrow.ignoredBundleIDs.v1=org.a, org.b, org.a\n");
    SettingsStore store(*settings, loginItem);
    EXPECT_TRUE(store.pasteAsPlainText());
    EXPECT_FALSE(store.pasteAutomatically()) << "a stored false is honoured";
    EXPECT_FALSE(store.crashReporting()) << "an unreadable value reads as the default";
    EXPECT_TRUE(store.hasCompletedFirstRun());
    EXPECT_EQ(store.ignoredBundleIDs(), (QSet<QString>{"org.a", "org.b"}));
    EXPECT_EQ(settings->value("ferrow.crashReporting.v1").toString(), "banana") << "left unrepaired";

    auto badAutomatic = settingsWith("[General]\nferrow.pasteAutomatically.v1=maybe\n");
    EXPECT_TRUE(SettingsStore(*badAutomatic, loginItem).pasteAutomatically());
    auto oneApp = settingsWith("[General]\nferrow.ignoredBundleIDs.v1=org.only\n");
    EXPECT_EQ(SettingsStore(*oneApp, loginItem).ignoredBundleIDs(), QSet<QString>{"org.only"});
    auto notAList = settingsWith("[General]\nferrow.ignoredBundleIDs.v1=@ByteArray(x)\n");
    EXPECT_TRUE(SettingsStore(*notAList, loginItem).ignoredBundleIDs().isEmpty());
}

TEST_F(SettingsStoreTest, EveryAssignmentNotifiesAndWritesThrough)
{
    auto settings = settingsWith({});
    SettingsStore store(*settings, loginItem);
    QSignalSpy spy(&store, &SettingsStore::pasteAutomaticallyChanged);
    store.setPasteAutomatically(true); // unchanged value: still notified and written
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(SettingsStore::storedBool(*settings, SettingsStore::Keys::pasteAutomatically), true);

    store.setIgnoredBundleIDs({"org.x", "org.y"});
    store.setHasCompletedFirstRun(true);
    settings->sync();
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    FakeLoginItem other;
    SettingsStore again(reread, other);
    EXPECT_EQ(again.ignoredBundleIDs(), (QSet<QString>{"org.x", "org.y"}));
    EXPECT_TRUE(again.hasCompletedFirstRun());

    store.setPasteAutomatically(false);
    settings->remove(SettingsStore::Keys::pasteAutomatically);
    EXPECT_TRUE(SettingsStore(*settings, loginItem).pasteAutomatically()) << "removing the key turns it back on";
}

TEST_F(SettingsStoreTest, LaunchAtLoginMirrorsTheLoginItem)
{
    auto settings = settingsWith({});
    loginItem.setStatus(LoginItemStatus::requiresApproval);
    SettingsStore store(*settings, loginItem);
    EXPECT_FALSE(store.launchAtLogin());

    store.setLaunchAtLogin(false);
    EXPECT_EQ(loginItem.unregisterCalls(), 0) << "only an enabled item is unregistered";

    store.setLaunchAtLogin(true);
    store.setLaunchAtLogin(true);
    EXPECT_EQ(loginItem.registerCalls(), 2) << "turning it on again registers again";
    EXPECT_TRUE(settings->allKeys().isEmpty()) << "the login item is never stored in the settings";

    loginItem.setFailure(QStringLiteral("read-only folder"));
    store.setLaunchAtLogin(false);
    EXPECT_FALSE(store.launchAtLogin()) << "the chosen value stays even when the change fails";
    EXPECT_EQ(loginItem.status(), LoginItemStatus::enabled);
}

TEST_F(SettingsStoreTest, RetentionFallsBackOnBadValuesAndIsStoredAsJson)
{
    struct Row {
        const char *name;
        QVariant stored; // invalid: absent
        RetentionPolicy expected;
    };
    const Row rows[] = {
        {"absent", QVariant(), SettingsStore::kDefaultRetention},
        {"days", QByteArray(R"({"days":{"_0":30}})"), RetentionPolicy::days(30)},
        {"two keys", QByteArray(R"({"days":{"_0":3},"unlimited":{}})"), SettingsStore::kDefaultRetention},
        {"not JSON", QByteArray("nonsense"), SettingsStore::kDefaultRetention},
        {"text instead of data", QString(R"({"unlimited":{}})"), SettingsStore::kDefaultRetention},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto settings = settingsWith({});
        if (row.stored.isValid())
            settings->setValue(SettingsStore::Keys::retention, row.stored);
        EXPECT_EQ(SettingsStore(*settings, loginItem).retention(), row.expected);
    }

    auto settings = settingsWith({});
    settings->setValue(SettingsStore::Keys::retention, QByteArray("nonsense"));
    SettingsStore store(*settings, loginItem);
    EXPECT_EQ(settings->value(SettingsStore::Keys::retention).toByteArray(), "nonsense") << "left until set again";
    store.setRetention(RetentionPolicy::unlimited());
    EXPECT_EQ(settings->value(SettingsStore::Keys::retention).toByteArray(), R"({"unlimited":{}})");
}
