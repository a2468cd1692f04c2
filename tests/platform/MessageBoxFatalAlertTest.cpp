/*
 * Drives the modal box of MessageBoxFatalAlert from a zero-delay timer whose callback runs inside
 * the box's event loop, inspects the active modal widget and clicks its one button, which lets
 * present() return.
 */
#include "platform/MessageBoxFatalAlert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(MessageBoxFatalAlert, ShowsPlainTextWithASingleQuitButtonAndReturnsWhenDismissed)
{
    QStringList seen;
    // Queued before present() so that it fires once the modal box is showing; only this click
    // dismisses the box.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen << box->text() << box->informativeText();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("Quit"));
        box->buttons().first()->click();
    });

    // The informative text holds markup tags, which the PlainText check above keeps shown as
    // written.
    MessageBoxFatalAlert().present(QStringLiteral("Tavrin could not open its database"),
                                   QStringLiteral("<b>~/.local/share/Ferrow</b>"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Tavrin could not open its database"),
                                 QStringLiteral("<b>~/.local/share/Ferrow</b>")}));
}
