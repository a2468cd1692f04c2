/*
 * Stands in for running copies of the application in sync tests. launch() builds a network gate,
 * an on-disk database in the device's own temporary directory, an authentication client and an
 * AccountController, which takes raw pointers to those objects; history observations then call
 * syncAfterLocalChange() whenever local clips change. relaunch() tears these down in reverse
 * dependency order and builds them again over the same directory and secret store. waitUntil pumps
 * the Qt event loop, so that asynchronous account and engine work can go on while a test waits for
 * a condition.
 */
#pragma once

#include "GatedNetwork.h"
#include "ManualScheduler.h"

#include "backend/InMemorySecretStore.h"
#include "backend/KeyVault.h"
#include "backend/SupabaseAuth.h"
#include "db/ObservationToken.h"
#include "store/AppDatabase.h"
#include "store/ContentHasher.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "sync/AccountController.h"
#include "sync/SyncEngine.h"

#include "support/AwaitTask.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace ferrow::test {

// Runs the event loop until the condition holds; fails the test after the deadline.
template<typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // ADD_FAILURE is non-fatal, so the caller carries on and may check the false result.
        if (timer.elapsed() > deadline.count()) {
            ADD_FAILURE() << "condition not reached within " << deadline.count() << " ms";
            return false;
        }
        // Handles queued events for up to 5 ms; the 1 ms sleep happens only while the condition is
        // still false, so the loop does not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!condition())
            QThread::msleep(1);
    }
    return true;
}

// One device: its own database file, secret store, network, authentication client and
// account controller, with the application's change observation feeding
// syncAfterLocalChange(). Time for the debounce and the period comes from the shared scheduler.
class SyncDevice {
public:
    // Without observeHistory nothing feeds syncAfterLocalChange(): for measuring the engine alone.
    SyncDevice(const SupabaseConfig &config, std::shared_ptr<SyncScheduler> scheduler, RealtimeChannel::Timing realtime,
               bool observeHistory = true)
        : m_config(config), m_scheduler(std::move(scheduler)), m_realtime(realtime), m_observeHistory(observeHistory)
    {
        launch();
    }

    ~SyncDevice() { shutDown(); }

    // The application quits and starts again on the same database and secret store.
    void relaunch()
    {
        // Shutting down first keeps two AppDatabase instances from being open on the same
        // directory at once.
        shutDown();
        launch();
    }

    AccountController &account() { return *m_account; }
    SyncEngine &engine() { return m_account->engine(); }
    GatedNetwork &network() { return *m_network; }
    SupabaseAuth &auth() { return *m_auth; }
    InMemorySecretStore &secrets() { return *m_secrets; }
    const AppDatabase &database() const { return *m_database; }
    ItemRepository items() const { return m_database->items(); }
    FolderRepository folders() const { return m_database->folders(); }
    // Counts deliveries since construction; relaunch() does not reset the count.
    int localChanges() const { return m_localChanges; }
    // Sees every delivery of the recent-clips observation, as the panel would.
    std::function<void(const QList<ClipboardItem> &)> recentObserver;

    std::optional<QByteArray> storedKey()
    {
        // Uses the same names that launch() gives the master-key KeyVault, so this reads what the
        // unlock stored.
        const auto result = m_secrets->read(QStringLiteral("com.kestova.ferrow"), QStringLiteral("masterKey"));
        // Any other alternative of the result, or bytes of any other length, gives nullopt.
        if (const auto *bytes = std::get_if<QByteArray>(&result); bytes && bytes->size() == 32)
            return *bytes;
        return std::nullopt;
    }

    ClipboardItem copy(const QString &text, std::optional<Timestamp> at = std::nullopt,
                       ContentType type = ContentType::Text)
    {
        const Timestamp now = at.value_or(Timestamp::now());
        // A fresh UUID makes every copy a new clip, even for repeated text; the size is the UTF-8
        // byte count, so "é" counts 2.
        return items().capture(ClipboardItem(QUuid::createUuid().toString(QUuid::WithoutBraces), 0, type, text,
                                             std::nullopt, std::nullopt, ContentHasher::hash(text),
                                             text.toUtf8().size(), false, std::nullopt, std::nullopt, std::nullopt,
                                             now, now, std::nullopt, true));
    }

    std::optional<ClipboardItem> live(const QString &text) const
    {
        // Returns the first of up to 100'000 recent clips whose text is exactly this one.
        for (const ClipboardItem &item : items().recent(100'000)) {
            if (item.text == text)
                return item;
        }
        return std::nullopt;
    }

    QStringList liveTexts() const
    {
        QStringList texts;
        for (const ClipboardItem &item : items().recent(100'000))
            texts << item.text.value_or(QString());
        texts.sort();
        return texts;
    }

    QStringList folderNames() const
    {
        QStringList names;
        for (const Folder &folder : folders().all())
            names << folder.name;
        names.sort();
        return names;
    }

    // Runs the event loop until no account action and no sync cycle is running.
    void settle()
    {
        // Both checks sit in one condition, so it returns only at a moment when neither is
        // running.
        waitUntil([&] { return !m_account->busy() && !engine().isRunning(); });
    }

    // The unlock includes the first sync; a backlog may need a longer deadline.
    void signUpAndUnlock(const QString &email, const QString &passphrase,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        // Every device uses the same password(), so a second device can sign in to an account
        // another device signed up.
        awaitTask(m_account->signUp(email, password()));
        EXPECT_EQ(m_account->errorMessage(), std::nullopt);
        awaitTask(m_account->usePassphrase(passphrase, true), deadline);
        EXPECT_EQ(m_account->errorMessage(), std::nullopt);
    }
    void signInAndUnlock(const QString &email, const QString &passphrase,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        awaitTask(m_account->signIn(email, password()));
        EXPECT_EQ(m_account->errorMessage(), std::nullopt);
        awaitTask(m_account->usePassphrase(passphrase, false), deadline);
        EXPECT_EQ(m_account->errorMessage(), std::nullopt);
    }
    static QString password() { return QStringLiteral("correct horse battery"); }

private:
    void launch()
    {
        m_network = std::make_unique<GatedNetwork>();
        m_database.emplace(AppDatabase::onDisk(m_dir.path()));
        // The session vault and the master-key vault share m_secrets under different names, so
        // both survive relaunch().
        m_auth = std::make_unique<SupabaseAuth>(
            m_config, m_network.get(),
            KeyVault(QStringLiteral("com.kestova.ferrow.session"), QStringLiteral("supabase"), m_secrets));
        AccountController::Services services{
            .database = &*m_database,
            .auth = m_auth.get(),
            .network = m_network.get(),
            .config = m_config,
            .vault = KeyVault(QStringLiteral("com.kestova.ferrow"), QStringLiteral("masterKey"), m_secrets),
            .timing = {},
            .realtimeTiming = m_realtime,
            .scheduler = m_scheduler,
        };
        // The controller keeps raw pointers to the database, auth and network, which is why
        // shutDown() resets the controller before them.
        m_account = std::make_unique<AccountController>(std::move(services));
        if (!m_observeHistory)
            return;
        // The tokens keep the observations active until shutDown() clears them.
        m_observations.push_back(items().observeRecent(500).start(
            m_database->writer(), m_account.get(), {}, [this](const QList<ClipboardItem> &recent) {
                if (recentObserver)
                    recentObserver(recent);
            }));
        // As in the application: every burst of commits to clips or pinboards asks for a
        // sync, also one that no shown list reflects.
        m_observations.push_back(items().observeLocalChanges().start(
            m_database->writer(), m_account.get(), {}, [this](quint64) { localChange(); }));
    }

    void localChange()
    {
        ++m_localChanges;
        // The task is not awaited; tests follow the sync through localChanges(), settle() or the
        // scheduler instead.
        auto task = m_account->syncAfterLocalChange();
        Q_UNUSED(task);
    }

    void shutDown()
    {
        // Observations go first, so that no delivery reaches a destroyed controller; then the
        // controller goes before the objects it points to.
        m_observations.clear();
        m_account.reset();
        m_auth.reset();
        m_network.reset();
        m_database.reset();
    }

    // Declared first, so it is destroyed last; its path stays the same across relaunch().
    TempDir m_dir;
    SupabaseConfig m_config;
    std::shared_ptr<SyncScheduler> m_scheduler;
    RealtimeChannel::Timing m_realtime;
    bool m_observeHistory = true;
    // Created once per device, so stored sessions and keys outlive relaunch().
    std::shared_ptr<InMemorySecretStore> m_secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<GatedNetwork> m_network;
    std::optional<AppDatabase> m_database;
    std::unique_ptr<SupabaseAuth> m_auth;
    std::unique_ptr<AccountController> m_account;
    std::vector<ObservationToken> m_observations;
    int m_localChanges = 0;
};

} // namespace ferrow::test
