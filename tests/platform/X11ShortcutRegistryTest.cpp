// The registry's storage and states where no X11 display exists (offscreen); grabbing
// itself is covered by the X11 tests.
#include "platform/X11ShortcutRegistry.h"

#include "support/TempDir.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

const QString name = QStringLiteral("toggleHistoryPanel");
const QKeyCombination defaultShortcut(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V);

// Each settings() call opens a fresh QSettings on the same INI file, so each registry built on one
// plays one launch of the app reading what earlier launches wrote.
class X11ShortcutRegistryTest : public ::testing::Test {
protected:
    QSettings settings() const
    {
        return QSettings(m_dir.filePath(QStringLiteral("shortcuts.ini")), QSettings::IniFormat);
    }

    test::TempDir m_dir;
};

} // namespace

TEST_F(X11ShortcutRegistryTest, StoredValuesDecideTheCurrentShortcut)
{
    // The stored string decides: no key gives the default, an empty string means cleared
    // (nullopt), one readable chord replaces the default, and unreadable text or more than one
    // chord falls back to the default.
    const struct {
        const char *name;
        std::optional<QString> stored;
        std::optional<QKeyCombination> expected;
    } rows[] = {
        {"nothing stored: the default", std::nullopt, defaultShortcut},
        {"cleared", QString(), std::nullopt},
        {"recorded", QStringLiteral("Ctrl+Shift+V"), QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)},
        {"unreadable: the default", QStringLiteral("Ctrl+Nonsense+"), defaultShortcut},
        {"several chords: the default", QStringLiteral("Ctrl+A, Ctrl+B"), defaultShortcut},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QSettings store = settings();
        // Clearing keeps a row from seeing the value the previous row stored in the shared file.
        store.clear();
        if (row.stored)
            store.setValue(X11ShortcutRegistry::storageKey(name), *row.stored);
        X11ShortcutRegistry registry(store);
        // define supplies the default that the rows without a usable stored value fall back to.
        registry.define(name, defaultShortcut);
        EXPECT_EQ(registry.shortcut(name), row.expected);
    }
}

TEST_F(X11ShortcutRegistryTest, AChoiceIsRememberedAcrossLaunches)
{
    const QKeyCombination recorded(Qt::MetaModifier, Qt::Key_F12);
    {
        QSettings store = settings();
        X11ShortcutRegistry registry(store);
        registry.define(name, defaultShortcut);
        int changes = 0;
        QObject::connect(&registry, &ShortcutRegistry::shortcutChanged, [&] { ++changes; });
        registry.setShortcut(name, recorded);
        // One setShortcut call emits shortcutChanged exactly once.
        EXPECT_EQ(changes, 1);
    }
    QSettings store = settings();
    X11ShortcutRegistry registry(store);
    registry.define(name, defaultShortcut);
    EXPECT_EQ(registry.shortcut(name), recorded);

    // A cleared shortcut is stored too: a third instance reads nullopt, not the default.
    registry.setShortcut(name, std::nullopt);
    QSettings reread = settings();
    X11ShortcutRegistry again(reread);
    again.define(name, defaultShortcut);
    EXPECT_EQ(again.shortcut(name), std::nullopt);
}

TEST_F(X11ShortcutRegistryTest, WithoutX11AShortcutIsUnavailableAndAClearedOneInactive)
{
    QSettings store = settings();
    X11ShortcutRegistry registry(store);
    // A name that was never defined is inactive and has no shortcut.
    EXPECT_EQ(registry.state(name), ShortcutState::inactive);
    EXPECT_EQ(registry.shortcut(name), std::nullopt);

    registry.define(name, defaultShortcut);
    // Without an X11 display a defined shortcut cannot be grabbed and is reported unavailable,
    // while a cleared one is inactive.
    EXPECT_EQ(registry.state(name), ShortcutState::unavailable);

    registry.setShortcut(name, std::nullopt);
    EXPECT_EQ(registry.state(name), ShortcutState::inactive);
}
