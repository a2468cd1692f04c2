/*
 * Answers the paste permission from the synthetic input's own check; opening settings only logs,
 * since no page exists.
 */
#include "AccessibilityPermission.h"

#include "platform/SyntheticInput.h"
#include "support/Log.h"

namespace ferrow::AccessibilityPermission {

bool isTrusted(const SyntheticInput &input)
{
    return input.isGranted();
}

void openSystemSettings()
{
    qCInfo(log::lifecycle) << "Automatic paste needs an X11 session with the XTest extension; there is no setting to change";
}

} // namespace ferrow::AccessibilityPermission
