#pragma once

#include "support/Timestamp.h"
#include "sync/SyncState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace ferrow {

// The account and sync state the interface shows, and the operations the views and the
// application core call: what the Account pane, the panel's sync badge and the app see of
// the account controller. Main thread only. Every notify signal fires on each assignment,
// also when the value did not change.
//
// The published state lives here, so every implementation notifies the same way; only
// implementations assign it. The operations never throw: account failures end in
// errorMessage, sync failures in syncState.
class Account : public QObject {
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
    // signedOut: no session is stored; needsPassphrase: a session but no usable master key
    // on this device; ready: session and key are present and sync runs.
    enum class Stage { signedOut, needsPassphrase, ready };
    Q_ENUM(Stage)

    ~Account() override;

    Stage stage() const { return m_stage; }
    // The address of this run's last successful sign-in or sign-up.
    const std::optional<QString> &email() const { return m_email; }
    const SyncState &syncState() const { return m_syncState; }
    // When the last sync that ended idle finished.
    const std::optional<Timestamp> &lastSyncedAt() const { return m_lastSyncedAt; }
    // An account action is running.
    bool busy() const { return m_busy; }
    // The user-facing text of the last failed account action, or a notice.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // A new account's recovery key, until the sheet that shows it closes.
    const std::optional<QString> &recoveryKeyToShow() const { return m_recoveryKeyToShow; }
    // The live channel's subscription is confirmed.
    bool isLive() const { return m_isLive; }

    // The recovery-key sheet calls this when it closes; the only state a view assigns.
    void clearRecoveryKeyToShow() { setRecoveryKeyToShow(std::nullopt); }

    // Once at launch: the stored session and key decide the stage.
    virtual QCoro::Task<> restore() = 0;
    virtual QCoro::Task<> signUp(QString email, QString password) = 0;
    virtual QCoro::Task<> signIn(QString email, QString password) = 0;
    virtual QCoro::Task<> usePassphrase(QString passphrase, bool isNewAccount) = 0;
    virtual QCoro::Task<> useRecoveryKey(QString text) = 0;
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<> deleteAccount() = 0;
    // True when the request was sent and accepted.
    virtual QCoro::Task<bool> sendPasswordReset(QString email) = 0;

    // While ready: runs a sync now and publishes its outcome.
    virtual QCoro::Task<> sync() = 0;
    // After every delivery of the history observations: a debounced sync while ready.
    virtual QCoro::Task<> syncAfterLocalChange() = 0;
    // After the system wakes: reconnect the live channel, then sync, while ready.
    virtual QCoro::Task<> appBecameActive() = 0;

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
    explicit Account(QObject *parent = nullptr);

    void setStage(Stage stage);
    void setEmail(std::optional<QString> email);
    void setSyncState(SyncState state);
    void setLastSyncedAt(std::optional<Timestamp> at);
    void setBusy(bool busy);
    void setErrorMessage(std::optional<QString> message);
    void setRecoveryKeyToShow(std::optional<QString> key);
    void setLive(bool live);

private:
    Stage m_stage = Stage::signedOut;
    std::optional<QString> m_email;
    SyncState m_syncState;
    std::optional<Timestamp> m_lastSyncedAt;
    bool m_busy = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_recoveryKeyToShow;
    bool m_isLive = false;
};

} // namespace ferrow
