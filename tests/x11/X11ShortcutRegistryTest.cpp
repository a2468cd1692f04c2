/*
 * Tests X11ShortcutRegistry by typing real key chords through XTest and counting the activated
 * signals it emits. Each test gets a fresh temporary settings file and registry. After the keys
 * under test, settledActivations() presses a second shortcut, Ctrl+Alt+M named testMarker; since
 * key events arrive in order, the count read once it fires is final. OtherClient plays a second X
 * program whose own key grabs show which combinations the registry holds.
 */
#include "platform/X11ShortcutRegistry.h"

#include "support/TempDir.h"
#include "XTestKeys.h"

#include <QRasterWindow>
#include <QSettings>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

using namespace ferrow;

namespace {

const QString toggle = QStringLiteral("toggleHistoryPanel");
const QKeyCombination ctrlAltV(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V);

// Another program on the same display: a connection of its own that grabs keys.
class OtherClient {
public:
    // A null display name makes xcb connect to the display named by DISPLAY, so this is a separate
    // client on the same server.
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_symbols(xcb_key_symbols_alloc(m_connection))
    {
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    // Grabs Ctrl+Alt+<letter> plus the given lock modifiers; true when the server granted it.
    bool grabCtrlAlt(char letter, quint16 locks = 0)
    {
        // For a lowercase letter the keysym equals its character code; the returned list is
        // allocated by the library, freed here, and the first keycode is the one grabbed.
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(m_symbols, xcb_keysym_t(letter)), &std::free);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // A checked request, so xcb_request_check returns the server's error, such as an access
        // error when another client already holds that key and modifier set.
        const auto cookie = xcb_grab_key_checked(m_connection, 1, root,
                                                 XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | locks, codes.get()[0],
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(m_connection, cookie), &std::free);
        return !error;
    }

private:
    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
};

class X11ShortcutRegistryTest : public ::testing::Test {
protected:
    X11ShortcutRegistryTest()
    {
        // Marker activations are counted apart, so m_activations holds only the shortcuts under
        // test.
        QObject::connect(&m_registry, &ShortcutRegistry::activated, [this](const QString &name) {
            if (name == marker)
                ++m_markers;
            else
                m_activations.append(name);
        });
    }

    // The activations so far: presses a second shortcut and waits for it, and since key
    // events arrive in order, every activation the earlier keys caused has come by then.
    qsizetype settledActivations()
    {
        // The marker is defined the first time it is needed, and again if it is not active.
        if (m_registry.state(marker) != ShortcutState::active)
            m_registry.define(marker, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_M));
        const int expected = m_markers + 1;
        // Ctrl+Alt+M is the marker's combination.
        m_keys.chord({"Control_L", "Alt_L", "m"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_markers == expected; }, 5000)) << "the marker never fired; seen: " << m_activations.join(QLatin1Char(' ')).toStdString();
        return m_activations.size();
    }

    const QString marker = QStringLiteral("testMarker");
    int m_markers = 0;

    test::TempDir m_dir;
    // An INI file in the temporary directory, so no test touches the real settings.
    QSettings m_settings{m_dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
    X11ShortcutRegistry m_registry{m_settings};
    test::XTestKeys m_keys;
    QStringList m_activations;
};

} // namespace

TEST_F(X11ShortcutRegistryTest, FiresOncePerPressWhateverLockKeysAreOn)
{
    m_registry.define(toggle, ctrlAltV);
    ASSERT_EQ(m_registry.state(toggle), ShortcutState::active);

    // Each row turns lock keys on or off; the server adds them to the modifier state of each key
    // event.
    const struct {
        const char *name;
        bool numLock, capsLock;
    } rows[] = {{"no locks", false, false}, {"Num Lock", true, false}, {"Caps Lock", false, true}, {"both", true, true}};
    qsizetype expected = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // setLock sets a lock to the wanted state before the chord.
        m_keys.setLock("Num_Lock", row.numLock);
        m_keys.setLock("Caps_Lock", row.capsLock);
        m_keys.chord({"Control_L", "Alt_L", "v"});
        ++expected;
        // The count is cumulative: 1, 2, 3 and 4 after the four rows, so each chord fired exactly
        // once whatever the locks.
        EXPECT_EQ(settledActivations(), expected);
    }
    // Locks are turned off again so later tests start without them.
    m_keys.setLock("Num_Lock", false);
    m_keys.setLock("Caps_Lock", false);
    EXPECT_EQ(m_activations.first(), toggle);
}

TEST_F(X11ShortcutRegistryTest, FiresWhileOurOwnWindowHasTheKeyboard)
{
    m_registry.define(toggle, ctrlAltV);
    QRasterWindow panel;
    panel.resize(200, 100);
    panel.show();
    panel.requestActivate();
    // Our own window has the keyboard, so the press must reach the registry while it is focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    m_keys.chord({"Control_L", "Alt_L", "v"});
    EXPECT_EQ(settledActivations(), 1);
    m_keys.chord({"Control_L", "Alt_L", "v"}); // the panel is up: this press hides it
    EXPECT_EQ(settledActivations(), 2);
}

TEST_F(X11ShortcutRegistryTest, AHeldKeyFiresOnceAndOtherModifiersDoNotFire)
{
    m_registry.define(toggle, ctrlAltV);
    m_keys.setAutoRepeat(20, 10);
    m_keys.press("Control_L");
    m_keys.press("Alt_L");
    // All three keys are held together, like a user holding the shortcut.
    m_keys.press("v");
    QTest::qWait(150); // held long enough for the server to repeat it several times
    m_keys.release("v");
    m_keys.release("Alt_L");
    m_keys.release("Control_L");
    // A held key fires only once however often it repeats.
    EXPECT_EQ(settledActivations(), 1);

    // An extra Shift and a missing Alt do not match Ctrl+Alt+V: the count stays at 1.
    m_keys.chord({"Control_L", "Alt_L", "Shift_L", "v"});
    m_keys.chord({"Control_L", "v"});
    EXPECT_EQ(settledActivations(), 1);
}

TEST_F(X11ShortcutRegistryTest, ACombinationHeldByAnotherProgramIsReported)
{
    OtherClient other;
    // The other client holds Ctrl+Alt+B before the registry asks for it.
    ASSERT_TRUE(other.grabCtrlAlt('b'));
    int stateChanges = 0;
    QObject::connect(&m_registry, &ShortcutRegistry::stateChanged, [&] { ++stateChanges; });

    m_registry.define(toggle, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_B));
    EXPECT_EQ(m_registry.state(toggle), ShortcutState::conflict);
    // At least one stateChanged was emitted on the way to conflict.
    EXPECT_GE(stateChanges, 1);
    // The lock-key variants the server did grant us were given back.
    EXPECT_TRUE(other.grabCtrlAlt('b', XCB_MOD_MASK_2));
    EXPECT_TRUE(other.grabCtrlAlt('b', XCB_MOD_MASK_LOCK));

    // Moving the shortcut to a free combination clears the conflict.
    m_registry.setShortcut(toggle, ctrlAltV);
    EXPECT_EQ(m_registry.state(toggle), ShortcutState::active);
}

TEST_F(X11ShortcutRegistryTest, ANewShortcutReplacesTheOldGrab)
{
    m_registry.define(toggle, ctrlAltV);
    m_registry.setShortcut(toggle, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_X));

    OtherClient other;
    // The other client can grab Ctrl+Alt+V only if the registry gave it back.
    EXPECT_TRUE(other.grabCtrlAlt('v')) << "the old combination is still grabbed";
    m_keys.chord({"Control_L", "Alt_L", "x"});
    // The new combination fires.
    EXPECT_EQ(settledActivations(), 1);

    // nullopt removes the shortcut: it is inactive and Ctrl+Alt+X fires nothing, so the count
    // stays 1.
    m_registry.setShortcut(toggle, std::nullopt);
    EXPECT_EQ(m_registry.state(toggle), ShortcutState::inactive);
    m_keys.chord({"Control_L", "Alt_L", "x"});
    EXPECT_EQ(settledActivations(), 1);
}
