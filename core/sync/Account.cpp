/*
 * Implements the protected setters that subclasses use to publish state: each stores its value and
 * then emits the matching notify signal without comparing, so a slot reads the new value and hears
 * repeats too.
 */
#include "sync/Account.h"

namespace ferrow {

// Protected, so only subclasses construct it; the fields start signed out, idle, without errors
// and not live.
Account::Account(QObject *parent) : QObject(parent) {}

Account::~Account() = default;

void Account::setStage(Stage stage)
{
    m_stage = stage;
    Q_EMIT stageChanged();
}

void Account::setEmail(std::optional<QString> email)
{
    m_email = std::move(email);
    Q_EMIT emailChanged();
}

void Account::setSyncState(SyncState state)
{
    m_syncState = std::move(state);
    Q_EMIT syncStateChanged();
}

void Account::setLastSyncedAt(std::optional<Timestamp> at)
{
    m_lastSyncedAt = at;
    Q_EMIT lastSyncedAtChanged();
}

void Account::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT busyChanged();
}

void Account::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void Account::setRecoveryKeyToShow(std::optional<QString> key)
{
    m_recoveryKeyToShow = std::move(key);
    Q_EMIT recoveryKeyToShowChanged();
}

void Account::setLive(bool live)
{
    m_isLive = live;
    Q_EMIT isLiveChanged();
}

} // namespace ferrow
