#include "app/HotkeyManager.h"
#include "app/SettingsStore.h"

#include "platform/FakeShortcutRegistry.h"
#include "support/TempDir.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {
const QKeyCombination ctrlShiftV{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V};
const QKeyCombination ctrlAltV{Qt::ControlModifier | Qt::AltModifier, Qt::Key_V};
const QKeyCombination superH{Qt::MetaModifier, Qt::Key_H};
} // namespace

TEST(HotkeyManager, MigratesTheOldDefaultOnce)
{
    struct Row {
        const char *name;
        std::optional<std::optional<QKeyCombination>> stored; // outer absent: nothing stored
        bool alreadyMigrated;
        std::optional<QKeyCombination> expected;
    };
    const Row rows[] = {
        {"old default moves to the new one", std::optional(std::optional(ctrlShiftV)), false, ctrlAltV},
        {"nothing stored keeps the default", std::nullopt, false, ctrlAltV},
        {"another choice stays", std::optional(std::optional(superH)), false, superH},
        {"a cleared shortcut stays cleared", std::optional(std::optional<QKeyCombination>()), false, std::nullopt},
        {"re-recorded old default is kept after migration", std::optional(std::optional(ctrlShiftV)), true,
         ctrlShiftV},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        QSettings defaults(dir.filePath("defaults.ini"), QSettings::IniFormat);
        if (row.alreadyMigrated)
            defaults.setValue(SettingsStore::Keys::hotkeyMigrated, true);
        FakeShortcutRegistry registry;
        if (row.stored)
            registry.setStored(HotkeyManager::toggleHistoryPanel, *row.stored);
        HotkeyManager hotkeys(registry);
        hotkeys.migrateOnce(defaults);
        EXPECT_EQ(registry.shortcut(HotkeyManager::toggleHistoryPanel), row.expected);
        EXPECT_EQ(SettingsStore::storedBool(defaults, SettingsStore::Keys::hotkeyMigrated), true);
    }
}

TEST(HotkeyManager, TogglesOncePerPressWhileItExists)
{
    FakeShortcutRegistry registry;
    int toggles = 0;
    {
        test::TempDir dir;
        QSettings defaults(dir.filePath("defaults.ini"), QSettings::IniFormat);
        HotkeyManager hotkeys(registry);
        hotkeys.migrateOnce(defaults);
        hotkeys.registerToggle([&] { ++toggles; });
        hotkeys.registerToggle([&] { toggles += 10; }); // the latest action replaces the first
        EXPECT_FALSE(hotkeys.shortcutHint().isEmpty());
        registry.press(HotkeyManager::toggleHistoryPanel);
        EXPECT_EQ(toggles, 10);

        registry.holdElsewhere(ctrlAltV);
        EXPECT_TRUE(hotkeys.shortcutHint().isEmpty()) << "the menu does not advertise a key we do not hold";
        registry.setShortcut(HotkeyManager::toggleHistoryPanel, superH);
        registry.press(HotkeyManager::toggleHistoryPanel);
        EXPECT_EQ(toggles, 20);
    }
    registry.press(HotkeyManager::toggleHistoryPanel);
    EXPECT_EQ(toggles, 20) << "presses after the manager is gone do nothing";
}
