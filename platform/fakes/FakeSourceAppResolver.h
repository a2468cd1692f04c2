#pragma once

#include "platform/SourceAppResolver.h"

#include <QHash>

namespace ferrow {

// Scripted front application and icon table for tests.
class FakeSourceAppResolver final : public SourceAppResolver {
public:
    SourceApp current() const override { return m_current; }
    QIcon icon(const std::optional<QString> &bundleID) const override;

    void setCurrent(SourceApp app) { m_current = std::move(app); }
    void setIcon(const QString &bundleID, const QIcon &icon) { m_icons.insert(bundleID, icon); }

private:
    SourceApp m_current;
    QHash<QString, QIcon> m_icons;
};

} // namespace ferrow
