/*
 * Tests ShortcutRecorder, the widget that shows and records one named shortcut, against a
 * FakeShortcutRegistry. The fixture defines the name with Ctrl+Alt+V before building the recorder,
 * so every test starts from that default. Keys sent with QTest go through the recorder into the
 * registry, and keySequence follows the registry's current value, including changes made on the
 * registry directly.
 */
#include "platform/FakeShortcutRegistry.h"
#include "platform/ShortcutRecorder.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

const QString name = QStringLiteral("toggleHistoryPanel");
const QKeyCombination defaultShortcut(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V);

// Returns a heap registry that already holds the definition, so the fixture can own it before the
// recorder member is built from it.
FakeShortcutRegistry *definedRegistry()
{
    auto *registry = new FakeShortcutRegistry;
    registry->define(name, defaultShortcut);
    return registry;
}

class ShortcutRecorderTest : public ::testing::Test {
protected:
    // Member order matters: m_owned and m_registry are set up before m_recorder, which takes the
    // registry by reference when it is built.
    std::unique_ptr<FakeShortcutRegistry> m_owned{definedRegistry()};
    FakeShortcutRegistry &m_registry = *m_owned;
    ShortcutRecorder m_recorder{m_registry, name};
};

} // namespace

TEST_F(ShortcutRecorderTest, ShowsTheCurrentShortcut)
{
    EXPECT_EQ(m_recorder.keySequence(), QKeySequence(defaultShortcut));
    m_registry.setShortcut(name, QKeyCombination(Qt::ControlModifier, Qt::Key_F5));
    EXPECT_EQ(m_recorder.keySequence(), QKeySequence(Qt::ControlModifier | Qt::Key_F5));
}

TEST_F(ShortcutRecorderTest, RecordsOneChordIntoTheRegistry)
{
    // Ctrl+Shift+B passes the rules, so it is stored and shown at once.
    QTest::keyClick(&m_recorder, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_registry.shortcut(name), QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_B));
    EXPECT_EQ(m_recorder.keySequence(), QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_B));
}

TEST_F(ShortcutRecorderTest, EscapeCancelsAndBackspaceClears)
{
    // Escape keeps the stored shortcut; Backspace then clears it to nullopt and the recorder shows
    // an empty sequence.
    QTest::keyClick(&m_recorder, Qt::Key_Escape);
    EXPECT_EQ(m_registry.shortcut(name), defaultShortcut);

    QTest::keyClick(&m_recorder, Qt::Key_Backspace);
    EXPECT_EQ(m_registry.shortcut(name), std::nullopt);
    EXPECT_TRUE(m_recorder.keySequence().isEmpty());
}

TEST_F(ShortcutRecorderTest, ABareKeyIsNotTaken)
{
    // Shift alone does not make an acceptable chord, so the key is ignored and the default stays
    // both stored and shown.
    QTest::keyClick(&m_recorder, Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(m_registry.shortcut(name), defaultShortcut);
    EXPECT_EQ(m_recorder.keySequence(), QKeySequence(defaultShortcut));
}

// A chord needs Ctrl, Alt or Meta, yet bare Ctrl+V, the paste key, is refused while Ctrl+Shift+V
// is accepted; a modifier used as the key and Key_unknown are refused too.
TEST(ShortcutRecorderRules, AcceptsOnlyChordsWithCtrlAltOrMeta)
{
    const struct {
        QKeyCombination combination;
        bool acceptable;
    } rows[] = {
        {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V), true},
        {QKeyCombination(Qt::MetaModifier, Qt::Key_F1), true},
        {QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_1), true},
        {QKeyCombination(Qt::NoModifier, Qt::Key_V), false},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_V), false}, // the paste key
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V), true},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_V), false},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Control), false},
        {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_unknown), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(QKeySequence(row.combination).toString().toStdString());
        EXPECT_EQ(ShortcutRecorder::isAcceptable(row.combination), row.acceptable);
    }
}
