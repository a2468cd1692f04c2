#pragma once

#include "backend/KeyVault.h"
#include "backend/RealtimeChannel.h"
#include "backend/SupabaseConfig.h"
#include "support/Timestamp.h"
#include "sync/SyncState.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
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
// publishes what the interface shows. Every notify signal fires on each assignment,
// also when the value did not change.
//
// The operations never throw: account failures end in errorMessage, sync failures in
// syncState. errorMessage also carries the notices of steps that worked but will need
// repeating (a keyring that cannot keep the key), and why the device signed itself out
// when the service no longer accepts its session. They are virtual so views can be tested against a fake built with the
// protected constructor, which has no backend and whose operations do nothing.
class AccountController : public QObject {
    Q_OBJECT
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(std::optional<QString> email READ email NOTIFY emailChanged)
    Q_PROPERTY(ferrow::SyncState syncState READ syncState NOTIFY syncStateChanged)
    Q_PROPERTY(std::optional<ferrow::Timestamp> lastSyncedAt READ lastSyncedAt NOTIFY lastSyncedAtChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> recoveryKeyToShow READ recoveryKeyToShow NOTIFY recoveryKeyToShowChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)

public:
    enum class Stage { signedOut, needsPassphrase, ready };
    Q_ENUM(Stage)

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

    Stage stage() const { return m_stage; }
    const std::optional<QString> &email() const { return m_email; }
    const SyncState &syncState() const { return m_syncState; }
    const std::optional<Timestamp> &lastSyncedAt() const { return m_lastSyncedAt; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &recoveryKeyToShow() const { return m_recoveryKeyToShow; }
    bool isLive() const { return m_isLive; }

    // The recovery-key sheet calls this when it closes.
    virtual void clearRecoveryKeyToShow();

    // Once at launch: the stored session and key decide the stage.
    virtual QCoro::Task<> restore();
    virtual QCoro::Task<> signUp(QString email, QString password);
    virtual QCoro::Task<> signIn(QString email, QString password);
    virtual QCoro::Task<> usePassphrase(QString passphrase, bool isNewAccount);
    virtual QCoro::Task<> useRecoveryKey(QString text);
    // Clears session and key at once; the local data is detached from the account
    // after any running sync cycle has ended.
    virtual QCoro::Task<> signOut();
    virtual QCoro::Task<> deleteAccount();
    // True when the request was sent and accepted.
    virtual QCoro::Task<bool> sendPasswordReset(QString email);

    // Runs a sync now and publishes its outcome.
    virtual QCoro::Task<> sync();
    // After every delivery of the history observations: a debounced sync while ready.
    virtual QCoro::Task<> syncAfterLocalChange();
    // After the system wakes: reconnect the live channel, then sync, while ready.
    virtual QCoro::Task<> appBecameActive();

    // The engine behind the controller; none for a fake. For diagnostics and tests.
    SyncEngine *engine() const;

Q_SIGNALS:
    void stageChanged();
    void emailChanged();
    void syncStateChanged();
    void lastSyncedAtChanged();
    void busyChanged();
    void errorMessageChanged();
    void recoveryKeyToShowChanged();
    void isLiveChanged();

protected:
    // A controller without backend, for test fakes: every operation does nothing.
    explicit AccountController(QObject *parent = nullptr);

    void setStage(Stage stage);
    void setEmail(std::optional<QString> email);
    void setSyncState(SyncState state);
    void setLastSyncedAt(std::optional<Timestamp> at);
    void setBusy(bool busy);
    void setErrorMessage(std::optional<QString> message);
    void setRecoveryKeyToShow(std::optional<QString> key);
    void setLive(bool live);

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
    QCoro::Task<> becomeReady(MasterKey key);
    // Sessions: every sign-in, sign-out and deletion moves the counter, and whatever an
    // operation learnt before an await belongs to the session it captured.
    void moveSession() { ++m_session; }
    bool sessionMoved(quint64 captured) const { return captured != m_session; }
    QCoro::Task<> signOutIfSessionGone(quint64 session);
    void runDebouncedSync();
    QCoro::Task<> callDeleteAccount();
    QCoro::Task<> callPasswordReset(QString email);
    void startPeriodicSync();
    void startLive();
    QCoro::Task<> startChannel(RealtimeChannel *channel);
    void stopLive();

    std::unique_ptr<Backend> m_backend;
    Stage m_stage = Stage::signedOut;
    std::optional<QString> m_email;
    SyncState m_syncState;
    std::optional<Timestamp> m_lastSyncedAt;
    bool m_busy = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_recoveryKeyToShow;
    bool m_isLive = false;
    quint64 m_session = 0;
    bool m_checkingSession = false;
};

} // namespace ferrow
