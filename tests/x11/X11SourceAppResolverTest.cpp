#include "platform/X11SourceAppResolver.h"

#include "HelperProcess.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace ferrow;
using test::HelperProcess;

namespace {

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char *name)
{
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
        xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, root(), activeWindowAtom(),
                            XCB_ATOM_WINDOW, 32, 1, &window);
        xcb_flush(connection());
    }
    ~ActiveWindowProperty()
    {
        xcb_delete_property(connection(), root(), activeWindowAtom());
        xcb_flush(connection());
    }
};

class X11SourceAppResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString apps = m_dir.filePath(QStringLiteral("applications"));
        QDir().mkpath(apps);
        QFile file(apps + QStringLiteral("/org.example.Probe.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Probe Editor\nStartupWMClass=TavrinProbe\n");
        file.close();
        m_resolver.emplace(DesktopEntryIndex::load({apps}));
    }

    static xcb_window_t startWindow(HelperProcess &helper)
    {
        const QByteArray ready = helper.waitForLine("ready");
        EXPECT_FALSE(ready.isEmpty()) << "the test window never got the keyboard";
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
    startWindow(other); // now holds the input focus
    ASSERT_EQ(m_resolver->current().bundleID, QStringLiteral("Tool"));

    const ActiveWindowProperty active(probeWindow);
    EXPECT_EQ(m_resolver->current().bundleID, QStringLiteral("org.example.Probe"));
}

TEST_F(X11SourceAppResolverTest, AMalformedWindowIconIsIgnored)
{
    HelperProcess other(HelperProcess::testWindowProgram(),
                        {QStringLiteral("window"), QStringLiteral("tool"), QStringLiteral("Tool")});
    const xcb_window_t window = startWindow(other);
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
        xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_ICON"),
                            XCB_ATOM_CARDINAL, 32, quint32(row.data.size()), row.data.constData());
        xcb_flush(connection());
        const SourceApp app = m_resolver->current();
        EXPECT_EQ(app.bundleID, QStringLiteral("Tool"));
        EXPECT_TRUE(app.icon.isNull());
    }
}
