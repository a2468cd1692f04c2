#include "sync/AccountController.h"

namespace ferrow {

class AccountController::Backend {
public:
    explicit Backend(Services services) : services(std::move(services)) {}

    Services services;
};

AccountController::AccountController(QObject *parent) : QObject(parent) {}

AccountController::AccountController(Services services, QObject *parent)
    : QObject(parent), m_backend(std::make_unique<Backend>(std::move(services)))
{
}

AccountController::~AccountController() = default;

void AccountController::clearRecoveryKeyToShow() { setRecoveryKeyToShow(std::nullopt); }

QCoro::Task<> AccountController::restore() { co_return; }
QCoro::Task<> AccountController::signUp(QString, QString) { co_return; }
QCoro::Task<> AccountController::signIn(QString, QString) { co_return; }
QCoro::Task<> AccountController::usePassphrase(QString, bool) { co_return; }
QCoro::Task<> AccountController::useRecoveryKey(QString) { co_return; }
QCoro::Task<> AccountController::signOut() { co_return; }
QCoro::Task<> AccountController::deleteAccount() { co_return; }
QCoro::Task<bool> AccountController::sendPasswordReset(QString) { co_return false; }
QCoro::Task<> AccountController::sync() { co_return; }
QCoro::Task<> AccountController::syncAfterLocalChange() { co_return; }
QCoro::Task<> AccountController::appBecameActive() { co_return; }

void AccountController::setStage(Stage stage)
{
    m_stage = stage;
    Q_EMIT stageChanged();
}

void AccountController::setEmail(std::optional<QString> email)
{
    m_email = std::move(email);
    Q_EMIT emailChanged();
}

void AccountController::setSyncState(SyncState state)
{
    m_syncState = std::move(state);
    Q_EMIT syncStateChanged();
}

void AccountController::setLastSyncedAt(std::optional<Timestamp> at)
{
    m_lastSyncedAt = at;
    Q_EMIT lastSyncedAtChanged();
}

void AccountController::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT busyChanged();
}

void AccountController::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void AccountController::setRecoveryKeyToShow(std::optional<QString> key)
{
    m_recoveryKeyToShow = std::move(key);
    Q_EMIT recoveryKeyToShowChanged();
}

void AccountController::setLive(bool live)
{
    m_isLive = live;
    Q_EMIT isLiveChanged();
}

} // namespace ferrow
