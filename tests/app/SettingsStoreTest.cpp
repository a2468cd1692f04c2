/*
 * Tests SettingsStore, which reads and writes the user's choices through a QSettings object and
 * mirrors launch-at-login from a login item. The fixture writes given INI bytes to a fresh file in
 * a temporary folder and opens QSettings on it, as if an earlier launch or a hand edit had left
 * it. A FakeLoginItem stands in for the platform's login item, so its status, failures and call
 * counts can be set and read. The tests cover defaults, fallback on unreadable values,
 * notification and write-through on every setter, retention stored as JSON, and private file modes
 * when the settings file is prepared.
 */
#include "app/SettingsStore.h"

#include "platform/FakeLoginItem.h"
#include "support/TempDir.h"

#include <QDir>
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
        // The counter gives each call its own file (settings-1.ini, settings-2.ini, …), so several
        // stores in one test never share one.
        const QString path = dir.filePath(QStringLiteral("settings-%1.ini").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
        // Closed before QSettings opens the path, so the bytes are on disk when it reads them.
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
    // An empty file, as on a fresh install.
    auto settings = settingsWith({});
    SettingsStore store(*settings, loginItem);
    EXPECT_TRUE(store.ignoredBundleIDs().isEmpty());
    EXPECT_FALSE(store.pasteAsPlainText());
    EXPECT_TRUE(store.pasteAutomatically());
    EXPECT_FALSE(store.crashReporting());
    EXPECT_FALSE(store.hasCompletedFirstRun());
    EXPECT_FALSE(store.launchAtLogin());
    // Reading defaults must not write them into the file.
    EXPECT_TRUE(settings->allKeys().isEmpty());
}

TEST_F(SettingsStoreTest, ReadsStoredValuesAndFallsBackOnBadOnes)
{
    // Keys carry the "ferrow." prefix and ".v1" suffix. "banana" is no boolean, "1" reads as true,
    // and the comma-separated list holds a duplicate that the set collapses.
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
    // Reading alone never rewrites a value it could not use.
    EXPECT_EQ(settings->value("ferrow.crashReporting.v1").toString(), "banana") << "left unrepaired";

    auto badAutomatic = settingsWith("[General]\nferrow.pasteAutomatically.v1=maybe\n");
    // "maybe" falls back to the default, which for this key is true, unlike crashReporting.
    EXPECT_TRUE(SettingsStore(*badAutomatic, loginItem).pasteAutomatically());
    auto oneApp = settingsWith("[General]\nferrow.ignoredBundleIDs.v1=org.only\n");
    // A single entry without a comma still reads as a one-element list.
    EXPECT_EQ(SettingsStore(*oneApp, loginItem).ignoredBundleIDs(), QSet<QString>{"org.only"});
    auto notAList = settingsWith("[General]\nferrow.ignoredBundleIDs.v1=@ByteArray(x)\n");
    // @ByteArray(...) is QSettings' INI form of a byte array, so the value is no list and reads as
    // empty.
    EXPECT_TRUE(SettingsStore(*notAList, loginItem).ignoredBundleIDs().isEmpty());
}

TEST_F(SettingsStoreTest, EveryAssignmentNotifiesAndWritesThrough)
{
    auto settings = settingsWith({});
    SettingsStore store(*settings, loginItem);
    QSignalSpy spy(&store, &SettingsStore::pasteAutomaticallyChanged);
    // true is already the default here, yet the setter emits and writes anyway.
    store.setPasteAutomatically(true); // unchanged value: still notified and written
    EXPECT_EQ(spy.count(), 1);
    // storedBool reads the raw stored value as an optional, so this checks the key itself was
    // written.
    EXPECT_EQ(SettingsStore::storedBool(*settings, SettingsStore::Keys::pasteAutomatically), true);

    store.setIgnoredBundleIDs({"org.x", "org.y"});
    store.setHasCompletedFirstRun(true);
    // Flushes to disk so a second QSettings on the same file sees the writes.
    settings->sync();
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    // A separate login item, so the reread store shares nothing with the first but the file.
    FakeLoginItem other;
    SettingsStore again(reread, other);
    EXPECT_EQ(again.ignoredBundleIDs(), (QSet<QString>{"org.x", "org.y"}));
    EXPECT_TRUE(again.hasCompletedFirstRun());

    store.setPasteAutomatically(false);
    // With the key gone, the next store reads the default again.
    settings->remove(SettingsStore::Keys::pasteAutomatically);
    EXPECT_TRUE(SettingsStore(*settings, loginItem).pasteAutomatically()) << "removing the key turns it back on";
}

TEST_F(SettingsStoreTest, LaunchAtLoginMirrorsTheLoginItem)
{
    auto settings = settingsWith({});
    // A status that needs approval is not counted as launching at login.
    loginItem.setStatus(LoginItemStatus::requiresApproval);
    SettingsStore store(*settings, loginItem);
    EXPECT_FALSE(store.launchAtLogin());

    store.setLaunchAtLogin(false);
    // The item is not enabled, so turning it off has nothing to unregister.
    EXPECT_EQ(loginItem.unregisterCalls(), 0) << "only an enabled item is unregistered";

    store.setLaunchAtLogin(true);
    store.setLaunchAtLogin(true);
    // Each true registers anew, even when the first call already enabled the item.
    EXPECT_EQ(loginItem.registerCalls(), 2) << "turning it on again registers again";
    EXPECT_TRUE(settings->allKeys().isEmpty()) << "the login item is never stored in the settings";

    // Makes the next change fail, so unregistering leaves the item enabled.
    loginItem.setFailure(QStringLiteral("read-only folder"));
    store.setLaunchAtLogin(false);
    // The store now reports the requested off while the item itself, checked next, is still
    // enabled.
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
    // Stored as JSON bytes holding exactly one case name with an "_0" payload; two cases, text
    // that is not JSON, or a QString instead of bytes all fall back to kDefaultRetention.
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
        // An invalid QVariant means the key is left out entirely.
        if (row.stored.isValid())
            settings->setValue(SettingsStore::Keys::retention, row.stored);
        EXPECT_EQ(SettingsStore(*settings, loginItem).retention(), row.expected);
    }

    auto settings = settingsWith({});
    settings->setValue(SettingsStore::Keys::retention, QByteArray("nonsense"));
    SettingsStore store(*settings, loginItem);
    // Reading the bad value does not replace it.
    EXPECT_EQ(settings->value(SettingsStore::Keys::retention).toByteArray(), "nonsense") << "left until set again";
    store.setRetention(RetentionPolicy::unlimited());
    // setRetention overwrites it with the JSON form of the new policy.
    EXPECT_EQ(settings->value(SettingsStore::Keys::retention).toByteArray(), R"({"unlimited":{}})");
}

namespace {
QFile::Permissions modeOf(const QString &path)
{
    // The owner bits twice (Owner and User); compare owner, group and other only.
    return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}
// 0700 for the folder and 0600 for the file.
constexpr QFile::Permissions folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions fileMode = QFile::ReadOwner | QFile::WriteOwner;
} // namespace

// Issue 8 §4.8: the settings were world-readable (0755 folder, 0644 file).
TEST_F(SettingsStoreTest, SettingsFolderAndFileArePrivateAndStaySoAfterWrites)
{
    const QString fresh = dir.filePath(QStringLiteral("config/Ferrow/ferrow.ini"));
    // Neither config nor config/Ferrow exists yet; preparePrivateFile must create both.
    ASSERT_TRUE(SettingsStore::preparePrivateFile(fresh));
    {
        QSettings settings(fresh, QSettings::IniFormat);
        // The QSettings at the end of this block writes the file, which is what the mode check
        // after it relies on.
        SettingsStore(settings, loginItem).setPasteAsPlainText(true);
    }
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config/Ferrow"))), folderMode);
    EXPECT_EQ(modeOf(fresh), fileMode) << "QSettings rewrites the file and must keep its mode";
    // Read back through a fresh QSettings, so the value comes from the file, not from memory.
    EXPECT_EQ(*SettingsStore::storedBool(QSettings(fresh, QSettings::IniFormat), SettingsStore::Keys::pasteAsPlainText), true);

    // An earlier build's open folder and file are narrowed, their content kept.
    const QString old = dir.filePath(QStringLiteral("old/ferrow.ini"));
    // Builds an older file: written through the fixture, moved into old/, then widened to 0755 for
    // the folder and 0644 for the file.
    auto settings = settingsWith("[General]\nferrow.pasteAutomatically.v1=false\n");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("old"))));
    ASSERT_TRUE(QFile::rename(settings->fileName(), old));
    QFile::setPermissions(dir.filePath(QStringLiteral("old")), folderMode | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(old, fileMode | QFile::ReadGroup | QFile::ReadOther);
    // Preparing an existing file narrows both modes without touching its content.
    ASSERT_TRUE(SettingsStore::preparePrivateFile(old));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("old"))), folderMode);
    EXPECT_EQ(modeOf(old), fileMode);
    EXPECT_EQ(SettingsStore::storedBool(QSettings(old, QSettings::IniFormat), SettingsStore::Keys::pasteAutomatically), false);
}

TEST_F(SettingsStoreTest, PrivateSettingsFileRefusesALinkInItsPlace)
{
    const QString target = dir.filePath(QStringLiteral("elsewhere.ini"));
    const QString path = dir.filePath(QStringLiteral("linked/ferrow.ini"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("linked"))));
    // A symbolic link whose target does not exist yet.
    ASSERT_TRUE(QFile::link(target, path));
    // A link in the file's place makes preparation fail.
    EXPECT_FALSE(SettingsStore::preparePrivateFile(path));
    EXPECT_FALSE(QFile::exists(target)) << "the link's target is neither created nor changed";
}
