#pragma once

#include "app/AccessibilityStatus.h"
#include "app/FakeHistoryStorage.h"
#include "app/SettingsStore.h"
#include "platform/FakeLoginItem.h"
#include "platform/FakeShortcutRegistry.h"
#include "platform/FakeSourceAppResolver.h"
#include "support/TempDir.h"

#include <QList>
#include <QPointer>
#include <QSettings>

#include <utility>

namespace ferrow::test {

// Whether automatic paste can work, as a test sets it. A fresh look publishes
// `grantedOnRecheck`; views see every published answer.
class FakeAccessibility {
public:
    bool granted = false;
    bool grantedOnRecheck = false;

    void publish(bool value)
    {
        granted = value;
        const auto watchers = m_watchers;
        for (const auto &[context, onChange] : watchers) {
            if (context)
                onChange();
        }
    }

    AccessibilityStatus status()
    {
        return {
            .isGranted = [this] { return granted; },
            .recheck = [this] { publish(grantedOnRecheck); },
            .watch = [this](QObject *context,
                            std::function<void()> onChange) { m_watchers.append({context, std::move(onChange)}); },
        };
    }

private:
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_watchers;
};

// What the settings views reach of the application, all fakes: the settings over a
// temporary file, the storage figures, the shortcut registry, the source applications
// and accessibility. No database.
struct SettingsFakes {
    SettingsFakes() : defaults(dir.filePath(QStringLiteral("ferrow.ini")), QSettings::IniFormat) {}

    TempDir dir;
    QSettings defaults;
    FakeLoginItem loginItem;
    SettingsStore settings{defaults, loginItem};
    FakeHistoryStorage history;
    FakeShortcutRegistry shortcuts;
    FakeSourceAppResolver sourceApps;
    FakeAccessibility accessibility;
};

} // namespace ferrow::test
