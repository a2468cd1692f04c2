/*
 * Tests X11SourceAppResolver, which names the application of the front window through current()
 * and of the clipboard owner through clipboardOwner(). Each test gets a temporary applications
 * directory holding one desktop entry whose StartupWMClass is TavrinProbe: a window of that class
 * resolves to org.example.Probe, and the tests expect other windows to be named by their class.
 * Real windows come from HelperProcess; RawClient opens extra X connections to build windows and
 * properties by hand, and ActiveWindowProperty sets _NET_ACTIVE_WINDOW on the root as a window
 * manager would. connection() reaches the server through this application's own Qt connection.
 */
#include "platform/X11SourceAppResolver.h"

#include "HelperProcess.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <functional>

using namespace ferrow;
using test::HelperProcess;

namespace {

xcb_connection_t *connection()
{
    // Qt's own xcb connection; usable only when the application runs on the X11 (xcb) platform.
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    // The root window of the first screen.
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char *name)
{
    // With only_if_exists 0 the atom is created if the server does not know it yet; the reply is
    // allocated by xcb and freed here.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, quint16(qstrlen(name)), name), nullptr),
        &std::free);
    return reply->atom;
}

xcb_atom_t activeWindowAtom()
{
    return atom("_NET_ACTIVE_WINDOW");
}

// Plays the part of a window manager that keeps _NET_ACTIVE_WINDOW; removed again at the end.
class ActiveWindowProperty {
public:
    explicit ActiveWindowProperty(xcb_window_t window)
    {
        // One 32-bit window id, replacing any earlier value.
        xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, root(), activeWindowAtom(),
                            XCB_ATOM_WINDOW, 32, 1, &window);
        // Flushed so the server has the property before the resolver next asks for it.
        xcb_flush(connection());
    }
    ~ActiveWindowProperty()
    {
        // Deleted at the end so the property does not outlive the test.
        xcb_delete_property(connection(), root(), activeWindowAtom());
        xcb_flush(connection());
    }
};

// A program of its own on the display: a connection that makes windows, sets their
// properties and can take the clipboard. Closing the connection lets go of everything.
class RawClient {
public:
    RawClient()
        : m_c(xcb_connect(nullptr, nullptr))
    {
    }
    ~RawClient() { xcb_disconnect(m_c); }

    // An empty class sets no WM_CLASS; the parent defaults to the root window.
    xcb_window_t window(const QByteArray &wmClass = {}, xcb_window_t parent = XCB_WINDOW_NONE)
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, parent ? parent : root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!wmClass.isEmpty()) {
            // WM_CLASS is two NUL-terminated strings, instance then class, so "Leader" is stored
            // as "leader\0Leader\0".
            const QByteArray value = wmClass.toLower() + '\0' + wmClass + '\0';
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                quint32(value.size()), value.constData());
        }
        return window;
    }
    void set(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, QList<quint32> values)
    {
        // Format 32: each value is one 32-bit item of the property.
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, property, type, 32, quint32(values.size()),
                            values.constData());
    }
    // Takes the clipboard and waits until the server has done everything asked so far.
    void ownClipboard(xcb_window_t owner)
    {
        xcb_set_selection_owner(m_c, owner, atom("CLIPBOARD"), XCB_CURRENT_TIME);
        sync();
    }
    // A round trip: the GetInputFocus reply comes only after the server has handled every earlier
    // request on this connection, which also flushes them.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    xcb_connection_t *m_c;
};

class X11SourceAppResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString apps = m_dir.filePath(QStringLiteral("applications"));
        QDir().mkpath(apps);
        // The file name gives the ID org.example.Probe; StartupWMClass links windows of class
        // TavrinProbe to this entry.
        QFile file(apps + QStringLiteral("/org.example.Probe.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Probe Editor\nStartupWMClass=TavrinProbe\n");
        file.close();
        // Built only after the file exists, so the loaded index contains the entry.
        m_resolver.emplace(DesktopEntryIndex::load({apps}));
    }

    // Waits for the helper's ready line, which carries the id of its window.
    static xcb_window_t startWindow(HelperProcess &helper)
    {
        const QByteArray ready = helper.waitForLine("ready");
        EXPECT_FALSE(ready.isEmpty()) << "the test window never got the keyboard";
        // mid(6) skips "ready " to read the window id.
        return xcb_window_t(ready.mid(6).toULongLong());
    }

    test::TempDir m_dir;
    std::optional<X11SourceAppResolver> m_resolver;
};


} // namespace

TEST_F(X11SourceAppResolverTest, NamesTheInstalledApplicationOfTheFocusedWindow)
{
    HelperProcess probe(HelperProcess::testWindowProgram(),
                        {QStringLiteral("window"), QStringLiteral("probe"), QStringLiteral("TavrinProbe")});
    startWindow(probe);

    // The focused window's class TavrinProbe matches StartupWMClass, so the ID comes from the
    // desktop file name and the name from its Name entry.
    const SourceApp app = m_resolver->current();
    EXPECT_EQ(app.bundleID, QStringLiteral("org.example.Probe"));
    EXPECT_EQ(app.name, QStringLiteral("Probe Editor"));
}

TEST_F(X11SourceAppResolverTest, AnUninstalledApplicationIsNamedByItsWindowClass)
{
    HelperProcess other(HelperProcess::testWindowProgram(),
                        {QStringLiteral("window"), QStringLiteral("tool"), QStringLiteral("<b>Tool</b>")});
    startWindow(other);

    const SourceApp app = m_resolver->current();
    EXPECT_EQ(app.bundleID, QStringLiteral("<b>Tool</b>")); // a name, shown as plain text by callers
    EXPECT_EQ(app.name, QStringLiteral("<b>Tool</b>"));
    // No desktop entry, so no icon is found by that ID either.
    EXPECT_TRUE(m_resolver->icon(app.bundleID).isNull());
    EXPECT_TRUE(app.icon.isNull());
}

TEST_F(X11SourceAppResolverTest, AnUninstalledApplicationShowsItsWindowIcon)
{
    HelperProcess other(HelperProcess::testWindowProgram(),
                        {QStringLiteral("window"), QStringLiteral("tool"), QStringLiteral("Tool"),
                         QStringLiteral("icon")});
    startWindow(other);

    const QIcon icon = m_resolver->current().icon;
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

TEST_F(X11SourceAppResolverTest, TheWindowManagersActiveWindowWinsOverInputFocus)
{
    HelperProcess probe(HelperProcess::testWindowProgram(),
                        {QStringLiteral("window"), QStringLiteral("probe"), QStringLiteral("TavrinProbe")});
    const xcb_window_t probeWindow = startWindow(probe);
    HelperProcess other(HelperProcess::testWindowProgram(),
                        {QStringLiteral("window"), QStringLiteral("tool"), QStringLiteral("Tool")});
    // Started second, this window takes the input focus from the probe.
    startWindow(other); // now holds the input focus
    ASSERT_EQ(m_resolver->current().bundleID, QStringLiteral("Tool"));

    // While this object lives, _NET_ACTIVE_WINDOW names the probe window although the other window
    // still has the input focus.
    const ActiveWindowProperty active(probeWindow);
    EXPECT_EQ(m_resolver->current().bundleID, QStringLiteral("org.example.Probe"));
}

TEST_F(X11SourceAppResolverTest, AMalformedWindowIconIsIgnored)
{
    HelperProcess other(HelperProcess::testWindowProgram(),
                        {QStringLiteral("window"), QStringLiteral("tool"), QStringLiteral("Tool")});
    const xcb_window_t window = startWindow(other);
    // _NET_WM_ICON holds width, height, then width times height pixels; each row breaks that
    // layout in a different way.
    const struct {
        const char *name;
        QList<quint32> data;
    } rows[] = {
        {"claims more pixels than it has", {1000, 1000, 0xffff0000, 0xffff0000}},
        {"zero size", {0, 0}},
        {"size overflowing 32 bits", {0x10000, 0x10000, 1}},
        {"a lone number", {7}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Written on the helper's window from this process's connection, replacing the previous
        // row's value.
        xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_ICON"),
                            XCB_ATOM_CARDINAL, 32, quint32(row.data.size()), row.data.constData());
        xcb_flush(connection());
        const SourceApp app = m_resolver->current();
        // A bad icon still leaves the window named by its class, with no icon.
        EXPECT_EQ(app.bundleID, QStringLiteral("Tool"));
        EXPECT_TRUE(app.icon.isNull());
    }
}

// Issue 17: the source of a copy is the program that owns the clipboard, traced from the
// owner window the way toolkits set it up; the focused window only when the owner tells
// nothing. Each row's owner is made on its own connection unless the row is about that.
TEST_F(X11SourceAppResolverTest, TheClipboardOwnerNamesTheSourceOfACopy)
{
    HelperProcess focused(HelperProcess::testWindowProgram(),
                          {QStringLiteral("window"), QStringLiteral("probe"), QStringLiteral("TavrinProbe")});
    startWindow(focused);
    // Bit 6 of the WM_HINTS flags says the window_group field is set; window_group is the ninth
    // 32-bit field, which is why eight values come before the client.
    constexpr quint32 windowGroupHint = 1u << 6;
    const struct {
        const char *name;
        // app makes the windows that carry classes; owner is a separate connection unless the row
        // uses app for both.
        std::function<void(RawClient &app, RawClient &owner)> setUp;
        QString expected;
    } rows[] = {
        {"a child window of the client owns it",
         [](RawClient &app, RawClient &) { app.ownClipboard(app.window({}, app.window("Ancestor"))); }, "Ancestor"},
        {"the owner names its client leader",
         [](RawClient &app, RawClient &owner) {
             const xcb_window_t client = app.window("Leader");
             // The two connections' requests are not ordered with each other, so the client window
             // must exist on the server before owner's properties refer to it.
             app.sync();
             const xcb_window_t hidden = owner.window();
             // WM_CLIENT_LEADER on the hidden owner points to the client window that carries the
             // class.
             owner.set(hidden, atom("WM_CLIENT_LEADER"), XCB_ATOM_WINDOW, {client});
             owner.ownClipboard(hidden);
         },
         "Leader"},
        {"the owner is transient for a client",
         [](RawClient &app, RawClient &owner) {
             const xcb_window_t client = app.window("Dialog");
             app.sync();
             const xcb_window_t hidden = owner.window();
             // WM_TRANSIENT_FOR on the owner names the client window.
             owner.set(hidden, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, {client});
             owner.ownClipboard(hidden);
         },
         "Dialog"},
        {"the owner names its window group",
         [](RawClient &app, RawClient &owner) {
             const xcb_window_t client = app.window("Grouped");
             app.sync();
             const xcb_window_t hidden = owner.window();
             owner.set(hidden, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, {windowGroupHint, 0, 0, 0, 0, 0, 0, 0, client});
             owner.ownClipboard(hidden);
         },
         "Grouped"},
        {"a client window carries the owner's process id",
         [](RawClient &app, RawClient &owner) {
             // The client window and the owner on the other connection carry the same _NET_WM_PID
             // value, and that is all that links them.
             app.set(app.window("ByPid"), atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, {424242});
             app.sync();
             const xcb_window_t hidden = owner.window();
             owner.set(hidden, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, {424242});
             owner.ownClipboard(hidden);
         },
         "ByPid"},
        {"a hidden owner beside a client of the same program",
         [](RawClient &app, RawClient &) {
             app.window("SameProgram");
             // The owner has no class, but it belongs to the same connection as the window of
             // class SameProgram.
             app.ownClipboard(app.window());
         },
         "SameProgram"},
        {"the owner tells nothing: the focused window",
         [](RawClient &, RawClient &owner) { owner.ownClipboard(owner.window()); }, "org.example.Probe"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh clients for each row; closing them at the end of the iteration drops their windows
        // and clipboard ownership before the next row.
        RawClient app, owner;
        row.setUp(app, owner);
        EXPECT_EQ(m_resolver->clipboardOwner().bundleID, row.expected);
    }
}

// Two real programs: one focused, one copying from the background; then a copier with no
// window at all.
TEST_F(X11SourceAppResolverTest, AProgramCopyingInTheBackgroundIsTheSource)
{
    HelperProcess focused(HelperProcess::testWindowProgram(),
                          {QStringLiteral("window"), QStringLiteral("probe"), QStringLiteral("TavrinProbe")});
    startWindow(focused);
    // copy-as mode copies from a window of class Vault without taking the focus from the probe.
    HelperProcess copier(HelperProcess::testWindowProgram(),
                         {QStringLiteral("copy-as"), QStringLiteral("vault"), QStringLiteral("Vault"),
                          QStringLiteral("secret")});
    ASSERT_FALSE(copier.waitForLine("ready").isEmpty());
    // The copier owns the clipboard, so it is the source although the probe is in front.
    EXPECT_EQ(m_resolver->clipboardOwner().bundleID, QStringLiteral("Vault"));
    EXPECT_EQ(m_resolver->current().bundleID, QStringLiteral("org.example.Probe")) << "focus stayed";
    // Killing the copier drops its clipboard ownership before xclip copies.
    copier.kill();

    QProcess xclip; // serves the selection from a fork until another program copies
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("from a script");
    xclip.closeWriteChannel();
    // The xclip that was started exits after forking; the fork keeps serving the selection.
    ASSERT_TRUE(xclip.waitForFinished(5000));
    const auto xclipOwns = [] {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(connection(), xcb_get_selection_owner(connection(), atom("CLIPBOARD")),
                                          nullptr),
            &std::free);
        // A missing reply or no owner both count as not owning.
        return owner && owner->owner != XCB_WINDOW_NONE;
    };
    // Its forked copy takes the selection a moment after the parent ends.
    ASSERT_TRUE(QTest::qWaitFor(xclipOwns, 5000));
    // The test expects clipboardOwner() to fall back to the focused probe window for the
    // windowless xclip.
    EXPECT_EQ(m_resolver->clipboardOwner().bundleID, QStringLiteral("org.example.Probe"));
}
