/*
 * Tests the first-run onboarding view and the controller that owns its window. A view is built
 * from Services (shortcuts, accessibility status and a snapshot flag), a finish callback and an
 * optional starting page. The controller shows one window and reuses it after a close. On skip and
 * on open settings it runs the finish callback, and for open settings it then calls its own
 * settings callback. Tests drive the view by Return key clicks and by object-named buttons. A
 * rendering test compares a symbol drawn at 2x against the same icon painted directly at 68
 * pixels.
 */
#include "settings/OnboardingView.h"
#include "settings/OnboardingWindowController.h"
#include "settings/PageDots.h"
#include "settings/SymbolIcon.h"

#include "SettingsFakes.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace ferrow::test {
namespace {

class OnboardingTest : public ::testing::Test, protected SettingsFakes {
protected:
    // isSnapshot marks a screenshot environment, where the shortcut page shows static text instead
    // of a recorder.
    OnboardingView::Services services(bool isSnapshot = false)
    {
        return {shortcuts, accessibility.status(), isSnapshot};
    }

    template <typename T = QWidget>
    static T *child(QWidget *root, const char *name)
    {
        // A null root gives null, so a window that may already be gone can be passed.
        return root ? root->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    static QStringList visibleButtons(QWidget *view)
    {
        QStringList names;
        // Lists the visible navigation buttons in a fixed order, so a page's whole button set
        // compares as one list. isVisibleTo also works for pages not yet shown on screen.
        for (const char *name : {"skip", "next", "openSettings", "start"}) {
            if (child(view, name)->isVisibleTo(view))
                names.append(QLatin1String(name));
        }
        return names;
    }
};

TEST_F(OnboardingTest, ReturnWalksThePagesAndStartsOnTheLast)
{
    int finished = 0;
    OnboardingView view(services(), [&] { ++finished; });
    view.show();
    view.activateWindow();
    // Waiting for activation lets the Return key clicks below reach an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QStringList early{QStringLiteral("skip"), QStringLiteral("next")};
    const QStringList last{QStringLiteral("openSettings"), QStringLiteral("start")};
    // Pages 0 to 2 show Skip and Next, and Return advances. Page 3 shows Open Settings and Start,
    // and there Return runs the finish callback instead.
    for (int page = 0; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(view.step(), page);
        EXPECT_EQ(view.findChild<PageDots *>()->current(), page);
        EXPECT_EQ(view.findChild<PageDots *>()->count(), 4);
        EXPECT_EQ(visibleButtons(&view), page < 3 ? early : last);
        if (page < 3)
            QTest::keyClick(&view, Qt::Key_Return);
    }
    EXPECT_EQ(child<QPushButton>(&view, "start")->text(), QStringLiteral("Start using Tavrin"));
    EXPECT_EQ(finished, 0);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(finished, 1);
}

TEST_F(OnboardingTest, SkipClosesTheWindowBeforeTheFirstRunIsRecorded)
{
    OnboardingWindowController controller;
    bool windowGoneWhenRecorded = false;
    controller.show(services(), [&] {
        // Records whether the controller has already dropped its window, so skip must close the
        // window before reporting completion.
        windowGoneWhenRecorded = controller.window() == nullptr;
        settings.setHasCompletedFirstRun(true);
    });
    QPointer<QWidget> window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(560, 420));
    child<QPushButton>(window, "skip")->click();
    EXPECT_TRUE(windowGoneWhenRecorded);
    EXPECT_TRUE(settings.hasCompletedFirstRun());
    // Flushing deferred deletes proves the skipped window is destroyed, not only hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(OnboardingTest, OpenSettingsFinishesFirstThenOpensSettings)
{
    QStringList order;
    OnboardingWindowController controller([&] { order.append(QStringLiteral("settings")); });
    controller.show(services(), [&] { order.append(QStringLiteral("finished")); });
    // Three Next clicks reach the last page. There Open Settings runs the finish callback before
    // the settings callback and leaves the controller without a window.
    for (int i = 0; i < 3; ++i)
        child<QPushButton>(controller.window(), "next")->click();
    child<QPushButton>(controller.window(), "openSettings")->click();
    EXPECT_EQ(order, (QStringList{QStringLiteral("finished"), QStringLiteral("settings")}));
    EXPECT_EQ(controller.window(), nullptr);
}

TEST_F(OnboardingTest, TheCloseButtonLeavesTheFirstRunOpenAndShowBringsThePageBack)
{
    OnboardingWindowController controller;
    int finished = 0;
    controller.show(services(), [&] { ++finished; });
    QWidget *window = controller.window();
    child<QPushButton>(window, "next")->click();
    child<QPushButton>(window, "next")->click();
    // Closing from the window only hides it and does not call finish. The next show reuses the
    // same window on the page it was left at, page 2 after two Next clicks.
    window->close();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(window->isVisible());

    controller.show(services(), [] {});
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<OnboardingView *>()->step(), 2);
}

TEST_F(OnboardingTest, PasteAndShortcutPagesFollowTheEnvironment)
{
    accessibility.publish(false);
    OnboardingView view(services(), [] {}, 2);
    EXPECT_NE(child(&view, "accessibilityNotGranted"), nullptr);
    // Publishing a new status swaps the accessibility page's widgets. The old one is no longer
    // found as a child, not merely hidden.
    accessibility.publish(true);
    EXPECT_NE(child(&view, "accessibilityGranted"), nullptr);
    EXPECT_EQ(child(&view, "accessibilityNotGranted"), nullptr);

    // Page 1 is the shortcut page, which holds a live recorder outside snapshot mode.
    OnboardingView shortcutPage(services(), [] {}, 1);
    EXPECT_NE(child(&shortcutPage, "shortcutRecorder"), nullptr);
}

TEST_F(OnboardingTest, AScreenshotEnvironmentShowsTheShortcutAsText)
{
    OnboardingView view(services(/*isSnapshot=*/true), [] {}, 1);
    EXPECT_EQ(child(&view, "shortcutRecorder"), nullptr);
    EXPECT_EQ(child<QLabel>(&view, "staticShortcut")->text(), QStringLiteral("Shortcut:  Ctrl+Alt+V"));
}

// The symbols are drawn at the density they are painted on: in a 2x rendering a page's
// symbol has the detail of one drawn at twice the size, not a 34-point picture scaled up.
TEST_F(OnboardingTest, PageSymbolsAreSharpInA2xRendering)
{
    OnboardingView view(services(), [] {}, 1);
    QWidget *symbol = child(&view, "symbol");
    ASSERT_NE(symbol, nullptr);
    ASSERT_EQ(symbol->size(), QSize(34, 34));

    // A 68-pixel image at device pixel ratio 2 is a 34-point surface, so the 34x34 symbol fills it
    // at double density.
    QImage rendered(68, 68, QImage::Format_ARGB32_Premultiplied);
    rendered.setDevicePixelRatio(2);
    rendered.fill(Qt::transparent);
    symbol->render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);

    // The reference is the same icon painted straight onto a 68-pixel image at ratio 1, so it
    // carries full detail at that size.
    QImage sharp(68, 68, QImage::Format_ARGB32_Premultiplied);
    sharp.fill(Qt::transparent);
    {
        QPainter painter(&sharp);
        symbolIcon(QStringLiteral("keyboard"), view.palette().color(QPalette::Highlight)).paint(&painter, sharp.rect());
    }
    // Only alpha is compared. A pixel differs when its alphas are more than 32 apart, and drawn
    // counts reference pixels with any coverage.
    int differing = 0, drawn = 0;
    for (int y = 0; y < 68; ++y) {
        for (int x = 0; x < 68; ++x) {
            const int expected = qAlpha(sharp.pixel(x, y));
            drawn += expected > 0;
            differing += std::abs(qAlpha(rendered.pixel(x, y)) - expected) > 32;
        }
    }
    // At least 200 covered pixels keep the comparison meaningful. Fewer than one in fifty may
    // differ: with 1000 drawn, under 20.
    ASSERT_GT(drawn, 200);
    EXPECT_LT(differing, drawn / 50) << differing << " of " << drawn << " drawn pixels differ";
}

} // namespace
} // namespace ferrow::test
