#pragma once

#include "backend/KeyVault.h"
#include "backend/RealtimeChannel.h"
#include "backend/SupabaseConfig.h"
#include "sync/Account.h"
#include "sync/ProfileService.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace ferrow {

class AppDatabase;
class MasterKey;
class NetworkSession;
class SupabaseAuth;
class SyncEngine;
class SyncScheduler;

// The one account-and-sync controller of the process, on the main thread: signs in
// and out, turns a passphrase or recovery key into the master key kept in the secret
// store, deletes the account, asks for password-reset mail, decides when to sync and
// publishes what the interface shows (see Account).
//
// errorMessage also carries the notices of steps that worked but will need repeating (a
// keyring that cannot keep the key), and why the device signed itself out when the
// service no longer accepts its session.
class AccountController final : public Account {
    Q_OBJECT

public:
    struct Timing {
        std::chrono::milliseconds debounce{300};
        // The longest a local change waits while further changes keep restarting the debounce.
        std::chrono::milliseconds debounceLimit{1'000};
        std::chrono::milliseconds period{60'000};
    };

    // What the controller works with; the caller keeps database, auth and network alive
    // for the controller's lifetime.
    struct Services {
        AppDatabase *database = nullptr;
        SupabaseAuth *auth = nullptr;
        NetworkSession *network = nullptr;
        SupabaseConfig config;
        KeyVault vault; // the master-key item
        Timing timing{};
        RealtimeChannel::Timing realtimeTiming{};
        std::shared_ptr<SyncScheduler> scheduler; // none: Qt timers
    };

    explicit AccountController(Services services, QObject *parent = nullptr);
    ~AccountController() override;

    QCoro::Task<> restore() override;
    QCoro::Task<> signUp(QString email, QString password) override;
    QCoro::Task<> signIn(QString email, QString password) override;
    QCoro::Task<> usePassphrase(QString passphrase, bool isNewAccount) override;
    QCoro::Task<> useRecoveryKey(QString text) override;
    // Clears session and key at once; the local data is detached from the account
    // after any running sync cycle has ended.
    QCoro::Task<> signOut() override;
    QCoro::Task<> deleteAccount() override;
    QCoro::Task<bool> sendPasswordReset(QString email) override;

    QCoro::Task<> sync() override;
    QCoro::Task<> syncAfterLocalChange() override;
    QCoro::Task<> appBecameActive() override;

    // The engine behind the controller, for diagnostics and tests.
    SyncEngine &engine() const;

private:
    class Backend;

    // An account action: busy from begin to finish, its failure in errorMessage and the
    // log; finishAction() tells whether it succeeded. The action is a started task, not a
    // callable: GCC 12 mishandles closures handed to coroutines.
    void beginAction();
    QCoro::Task<bool> finishAction(QCoro::Task<> action);
    QCoro::Task<> startSession(QString email, QString password, bool isNewAccount);
    QCoro::Task<> unlock(QString passphrase, std::optional<QString> recoveryText, bool isNewAccount);
    QCoro::Task<> unlockSteps(QString passphrase, std::optional<QString> recoveryText, bool isNewAccount,
                              quint64 session);
    void keepKey(const MasterKey &key);
    QCoro::Task<ProfileService::Verdict> checkStoredKey(const MasterKey &key, QString userID, quint64 session);
    QCoro::Task<> becomeReady(MasterKey key);
    // Sessions: every sign-in, sign-out and deletion moves the counter, and whatever an
    // operation learnt before an await belongs to the session it captured.
    void moveSession() { ++m_session; }
    bool sessionMoved(quint64 captured) const { return captured != m_session; }
    // Awaits a started step of `session`; its failure is dropped once the user has moved on.
    QCoro::Task<> withinSession(QCoro::Task<> step, quint64 session);
    QCoro::Task<> signOutIfSessionGone(quint64 session);
    void runDebouncedSync();
    void syncOnPushRetries();
    QCoro::Task<> callDeleteAccount();
    QCoro::Task<> callPasswordReset(QString email);
    void startPeriodicSync();
    void startLive();
    QCoro::Task<> startChannel(RealtimeChannel *channel);
    void stopLive();

    std::unique_ptr<Backend> m_backend;
    quint64 m_session = 0;
    bool m_checkingSession = false;
};

} // namespace ferrow
