#include "AccountStandIn.h"

#include "support/Log.h"

namespace ferrow::standin {

const SupabaseConfig &SupabaseConfig::production()
{
    static const SupabaseConfig config;
    return config;
}

AccountController::AccountController(AppDatabase &, SupabaseAuth auth, KeyVault vault, QObject *parent)
    : QObject(parent), m_auth(std::move(auth)), m_vault(std::move(vault))
{
}

QCoro::Task<> AccountController::restore()
{
    m_stage = Stage::signedOut;
    Q_EMIT stageChanged();
    co_return;
}

QCoro::Task<> AccountController::syncAfterLocalChange()
{
    ++m_syncRequests; // only a ready account syncs; this one never is
    co_return;
}

QCoro::Task<> AccountController::appBecameActive()
{
    ++m_wakeRequests;
    co_return;
}

} // namespace ferrow::standin
