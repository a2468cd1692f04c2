#pragma once

// Stand-in for the account and sync controller until the sync side joins the
// application: the least the composition root needs of it, under the same name in its
// own namespace so the real type can replace it without touching the core.

#include "backend/KeyVault.h"
#include "backend/SupabaseAuth.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace ferrow {
class AppDatabase;
}

namespace ferrow::standin {

// Account controller with no account: the stage stays signedOut and every request is
// accepted and ignored. It keeps the authentication client it is handed, touches no
// secret and sends nothing. Notify signals fire on every assignment.
class AccountController : public QObject {
    Q_OBJECT
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)

public:
    enum class Stage { signedOut, needsPassphrase, ready };
    Q_ENUM(Stage)
    enum class SyncState { failed, idle, syncing, signedOut };
    Q_ENUM(SyncState)

    AccountController(AppDatabase &database, std::unique_ptr<SupabaseAuth> auth, KeyVault vault,
                      QObject *parent = nullptr);
    ~AccountController() override;

    Stage stage() const { return m_stage; }
    SyncState syncState() const { return m_syncState; }
    bool isLive() const { return false; }

    QCoro::Task<> restore();
    QCoro::Task<> syncAfterLocalChange();
    QCoro::Task<> appBecameActive();

    // How many requests arrived; lets tests see that the core asks at the right moments.
    int syncRequests() const { return m_syncRequests; }
    int wakeRequests() const { return m_wakeRequests; }

Q_SIGNALS:
    void stageChanged();
    void syncStateChanged();
    void isLiveChanged();

private:
    std::unique_ptr<SupabaseAuth> m_auth;
    KeyVault m_vault;
    Stage m_stage = Stage::signedOut;
    SyncState m_syncState = SyncState::signedOut;
    int m_syncRequests = 0;
    int m_wakeRequests = 0;
};

} // namespace ferrow::standin
