/*
 * Test double for LoginItem whose status is set directly, whose register and unregister calls are
 * counted, and which throws on request.
 */
#pragma once

#include "platform/LoginItem.h"

#include <optional>

namespace ferrow {

// Scripted login item: a status, call counts and a failure on command.
class FakeLoginItem final : public LoginItem {
public:
    LoginItemStatus status() const override { return m_status; }
    void registerItem() override
    {
        ++m_registerCalls;
        // The count rises before the failure check, so failing calls are counted too, and the
        // status changes only when no failure is set.
        failIfAsked();
        m_status = LoginItemStatus::enabled;
    }
    void unregisterItem() override
    {
        ++m_unregisterCalls;
        failIfAsked();
        m_status = LoginItemStatus::notRegistered;
    }

    void setStatus(LoginItemStatus status) { m_status = status; }
    // nullopt stops further failures; a string becomes the LoginItemFailure text.
    void setFailure(std::optional<QString> description) { m_failure = std::move(description); }
    int registerCalls() const { return m_registerCalls; }
    int unregisterCalls() const { return m_unregisterCalls; }

private:
    void failIfAsked() const
    {
        if (m_failure)
            throw LoginItemFailure(*m_failure);
    }

    LoginItemStatus m_status = LoginItemStatus::notRegistered;
    std::optional<QString> m_failure;
    int m_registerCalls = 0;
    int m_unregisterCalls = 0;
};

} // namespace ferrow
