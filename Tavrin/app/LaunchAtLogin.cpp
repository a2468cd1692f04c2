/*
 * Both functions go through the platform's LoginItem; set turns any Failure into a critical log
 * line, so callers never see the exception.
 */
#include "LaunchAtLogin.h"

#include "platform/LoginItem.h"
#include "support/Log.h"

namespace ferrow::LaunchAtLogin {

bool isEnabled(const LoginItem &item)
{
    return item.status() == LoginItemStatus::enabled;
}

void set(LoginItem &item, bool enabled)
{
    try {
        // Unregistering is skipped unless the item reports enabled.
        if (enabled)
            item.registerItem();
        else if (item.status() == LoginItemStatus::enabled)
            item.unregisterItem();
    } catch (const Failure &failure) {
        qCCritical(log::launch).noquote() << "Login item change failed:" << failure.description();
    }
}

} // namespace ferrow::LaunchAtLogin
