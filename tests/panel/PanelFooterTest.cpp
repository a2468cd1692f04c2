#include "FakeModelFixture.h"

#include "panel/PanelContext.h"
#include "panel/PanelFooter.h"

#include <QAbstractButton>
#include <QToolTip>

using namespace ferrow;

namespace {

class PanelFooterTest : public test::FakeModelFixture {};

} // namespace

// Issue 17: without synthetic paste the footer's button says what this desktop needs and
// the chord really pressed, and pressing it shows that instead of doing nothing visible.
TEST_F(PanelFooterTest, TheAutoPasteWarningNamesXTestAndShiftInsert)
{
    model.setAccessibilityGranted(false);
    PanelContext context(model, true, false);
    PanelFooter footer(context);
    footer.resize(936, 36);
    footer.show();
    QAbstractButton *button = footer.warningButton();
    ASSERT_TRUE(button->isVisibleTo(&footer));
    const QString tip = button->toolTip();
    EXPECT_TRUE(tip.contains("XTest")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Shift+Insert")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("Ctrl+V") || tip.contains("Accessibility")) << tip.toStdString();

    button->click();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), tip);
    QToolTip::hideText();

    model.setAccessibilityGranted(true);
    EXPECT_FALSE(button->isVisibleTo(&footer));
}
