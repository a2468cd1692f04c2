#include "AccountStandIn.h"

namespace ferrow::standin {

AccountController::AccountController(AppDatabase &, std::unique_ptr<SupabaseAuth> auth, KeyVault vault,
                                     QObject *parent)
    : QObject(parent), m_auth(std::move(auth)), m_vault(std::move(vault))
{
}

AccountController::~AccountController() = default;

QCoro::Task<> AccountController::restore()
{
    m_stage = Stage::signedOut; // no saved session can be used without the sync side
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
