// Focus hand-back with and without a window manager. Xvfb runs none; FakeWindowManager
// plays the part an EWMH window manager plays for activation requests.
#include "platform/X11WindowFocus.h"

#include "HelperProcess.h"

#include <QRasterWindow>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>

using namespace ferrow;
using test::HelperProcess;

namespace {

// Announces _NET_ACTIVE_WINDOW support on the root window and collects the activation
// requests sent to it. Removes its announcement again when destroyed.
class FakeWindowManager {
public:
    FakeWindowManager()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_check = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_check, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t checkAtom = atom("_NET_SUPPORTING_WM_CHECK");
        m_activeWindow = atom("_NET_ACTIVE_WINDOW");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, checkAtom, XCB_ATOM_WINDOW, 32, 1, &m_check);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_check, checkAtom, XCB_ATOM_WINDOW, 32, 1, &m_check);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1,
                            &m_activeWindow);
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        // Checked, so the server has taken the announcement before the code under test
        // looks for a window manager on its own connection: a flush only sends it, and a
        // loaded server could read the other connection's query first.
        std::free(xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &mask)));
    }
    ~FakeWindowManager()
    {
        // Checked, so both are done before the connection goes: the next test's windows
        // must not see a window manager that is not there.
        for (const char *name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"})
            std::free(xcb_request_check(m_c, xcb_delete_property_checked(m_c, m_root, atom(name))));
        xcb_disconnect(m_c);
    }

    struct Request {
        xcb_window_t window;
        quint32 source;
    };

    // The next _NET_ACTIVE_WINDOW request, waiting up to five seconds.
    std::optional<Request> nextActivation()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
                    continue;
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                if (message->type == m_activeWindow)
                    return Request{message->window, message->data.data32[0]};
            }
            pollfd descriptor{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&descriptor, 1, 100);
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(qstrlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
    xcb_window_t m_check = 0;
    xcb_atom_t m_activeWindow = 0;
};

} // namespace

TEST(X11WindowFocus, WithAWindowManagerActivationIsAskedForAsAPager)
{
    X11WindowFocus focus;
    HelperProcess target(HelperProcess::testWindowProgram(),
                         {QStringLiteral("window"), QStringLiteral("target"), QStringLiteral("Target")});
    ASSERT_FALSE(target.waitForLine("ready").isEmpty());
    const auto remembered = focus.frontWindow();
    ASSERT_TRUE(remembered);

    FakeWindowManager wm;
    ASSERT_TRUE(focus.activate(*remembered));
    const auto request = wm.nextActivation();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->window, remembered->id);
    EXPECT_EQ(request->source, 2u); // a pager's request passes focus-stealing prevention

    QRasterWindow panel;
    panel.resize(300, 200);
    focus.bringForward(&panel);
    std::optional<FakeWindowManager::Request> forPanel;
    while (auto next = wm.nextActivation()) {
        if (next->window == panel.winId()) {
            forPanel = next;
            break;
        }
    }
    ASSERT_TRUE(forPanel) << "the panel was never asked to be brought forward";
    EXPECT_EQ(forPanel->source, 2u);
}

TEST(X11WindowFocus, HandingFocusToAWindowThatIsGoneFails)
{
    X11WindowFocus focus;
    std::optional<WindowRef> remembered;
    {
        HelperProcess target(HelperProcess::testWindowProgram(),
                             {QStringLiteral("window"), QStringLiteral("gone"), QStringLiteral("Gone")});
        ASSERT_FALSE(target.waitForLine("ready").isEmpty());
        remembered = focus.frontWindow();
        ASSERT_TRUE(remembered);
    }
    EXPECT_FALSE(focus.activate(*remembered));
    EXPECT_FALSE(focus.activate(WindowRef{remembered->id, true})); // our own: nothing to hand back
}
