/*
 * Looks up icons by bundle ID; no ID or an unknown one yields an empty QIcon.
 */
#include "platform/FakeSourceAppResolver.h"

namespace ferrow {

QIcon FakeSourceAppResolver::icon(const std::optional<QString> &bundleID) const
{
    if (!bundleID)
        return {};
    return m_icons.value(*bundleID);
}

} // namespace ferrow
