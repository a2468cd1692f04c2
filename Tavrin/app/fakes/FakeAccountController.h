#pragma once

#include "sync/AccountController.h"

namespace ferrow {

// An account controller with no backend: it stays signed out and counts the requests the
// application core makes, so tests see that the core asks at the right moments.
class FakeAccountController final : public AccountController {
public:
    using AccountController::setStage;

    int syncRequests() const { return m_syncRequests; }
    int wakeRequests() const { return m_wakeRequests; }
    int restores() const { return m_restores; }

    QCoro::Task<> restore() override
    {
        ++m_restores;
        co_return;
    }
    QCoro::Task<> syncAfterLocalChange() override
    {
        ++m_syncRequests;
        co_return;
    }
    QCoro::Task<> appBecameActive() override
    {
        ++m_wakeRequests;
        co_return;
    }

private:
    int m_syncRequests = 0;
    int m_wakeRequests = 0;
    int m_restores = 0;
};

} // namespace ferrow
