/*
 * Builds the Settings window as a tab widget of four panes, sizes it to fit both the designed area
 * and what the panes ask for, centres it on the primary screen, and refuses to close while a
 * recovery key sheet is showing. The constructor fills every tab first and then fixes the tab
 * widget to fittedContentSize(). That size depends on the tab widget's size hint, which covers
 * only the panes already added. closeEvent searches all descendants, so a sheet parented anywhere
 * below this window counts.
 */
#include "settings/PreferencesWindow.h"

#include "settings/GeneralPane.h"
#include "settings/HistoryPane.h"
#include "settings/IgnoreListPane.h"
#include "settings/RecoveryKeySheet.h"
#include "settings/SymbolIcon.h"

#include "support/Brand.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ferrow {

PreferencesWindow::PreferencesWindow(Services services, QWidget *accountPane, QList<DesktopEntry> apps,
                                     QWidget *parent)
    : QWidget(parent), m_tabs(new QTabWidget(this))
{
    setWindowTitle(Brand::name() + QStringLiteral(" Settings"));
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(new GeneralPane(services.settings, services.updates, services.shortcuts,
                                   std::move(services.accessibility)),
                   symbolIcon(QStringLiteral("gearshape")), QStringLiteral("General"));
    Q_ASSERT(accountPane);
    m_tabs->addTab(accountPane, symbolIcon(QStringLiteral("person.crop.circle")), QStringLiteral("Account"));
    m_tabs->addTab(new HistoryPane(services.settings, services.history), symbolIcon(QStringLiteral("clock")),
                   QStringLiteral("History"));
    m_tabs->addTab(new IgnoreListPane(services.settings, services.sourceApps, std::move(apps)),
                   symbolIcon(QStringLiteral("hand.raised")), QStringLiteral("Ignored Apps"));
    // Must follow the four addTab calls; an earlier call would size the area without the later
    // panes.
    m_tabs->setFixedSize(fittedContentSize());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs, 0, Qt::AlignCenter);
    // With SetFixedSize the window takes exactly the layout's size hint and cannot be resized by
    // the user, so it hugs the fixed tab widget.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    // Centring uses the size adjustSize just set. With no primary screen, the window stays
    // wherever the platform puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QSize PreferencesWindow::fittedContentSize() const
{
    // At least the designed size, more where this desktop's fonts need it, so no pane
    // scrolls; never more than the screen has room for.
    QSize size = kContentSize.expandedTo(m_tabs->sizeHint());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(80, 80)).expandedTo(kContentSize);
    return size;
}

// A recovery key on screen stays until the user confirms having saved it.
void PreferencesWindow::closeEvent(QCloseEvent *event)
{
    for (const RecoveryKeySheet *sheet : findChildren<RecoveryKeySheet *>()) {
        if (sheet->isVisible()) {
            // Ignoring the event keeps the window open; the sheet can only be finished through its
            // own Done button.
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}

} // namespace ferrow
