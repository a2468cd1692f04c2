#pragma once

#include "platform/SourceAppResolver.h"

#include <QHash>

#include <optional>

namespace ferrow {

// Scripted front application, clipboard owner and icon table for tests. Without an owner
// set, the clipboard's owner tells nothing and the front application answers.
class FakeSourceAppResolver final : public SourceAppResolver {
public:
    SourceApp current() const override { return m_current; }
    SourceApp clipboardOwner() const override { return m_owner.value_or(m_current); }
    QIcon icon(const std::optional<QString> &bundleID) const override;

    void setCurrent(SourceApp app) { m_current = std::move(app); }
    void setClipboardOwner(std::optional<SourceApp> app) { m_owner = std::move(app); }
    void setIcon(const QString &bundleID, const QIcon &icon) { m_icons.insert(bundleID, icon); }

private:
    SourceApp m_current;
    std::optional<SourceApp> m_owner;
    QHash<QString, QIcon> m_icons;
};

} // namespace ferrow
