#pragma once

// Stand-ins for the account side until the backend client and the sync engine join the
// application: the least the composition root needs of them, under the same names in
// their own namespace so the real types can replace them without touching the core.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace ferrow {
class AppDatabase;
}

namespace ferrow::standin {

struct SupabaseConfig {
    QString url;
    QString anonKey;

    // The built-in project; this build has none configured.
    static const SupabaseConfig &production();
};

// Names one secret-store item; touches no secret state.
struct KeyVault {
    QString service;
    QString account;
};

class SupabaseAuth {
public:
    SupabaseAuth(SupabaseConfig config, KeyVault session) : m_config(std::move(config)), m_session(std::move(session)) {}

private:
    SupabaseConfig m_config;
    KeyVault m_session;
};

// Account and sync controller with no account: the stage stays signedOut and every
// request is accepted and ignored. Notify signals fire on every assignment.
class AccountController : public QObject {
    Q_OBJECT
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)

public:
    enum class Stage { signedOut, needsPassphrase, ready };
    Q_ENUM(Stage)
    enum class SyncState { failed, idle, syncing, signedOut };
    Q_ENUM(SyncState)

    AccountController(AppDatabase &database, SupabaseAuth auth, KeyVault vault, QObject *parent = nullptr);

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
    SupabaseAuth m_auth;
    KeyVault m_vault;
    Stage m_stage = Stage::signedOut;
    SyncState m_syncState = SyncState::signedOut;
    int m_syncRequests = 0;
    int m_wakeRequests = 0;
};

} // namespace ferrow::standin
