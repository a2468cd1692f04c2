/*
 * Builds the frameless, always-on-top tool window that hosts the panel's content with no margins,
 * lets a left press on its background start a system move, and tells whether the active window is
 * the panel.
 */
#include "HistoryPanel.h"

#include "PanelPlacement.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <QVBoxLayout>

namespace ferrow {

HistoryPanel::HistoryPanel(QWidget *content, Backdrop backdrop)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_content(content)
{
    // Chosen before the native window exists: it needs a visual with an alpha channel.
    if (backdrop == Backdrop::translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("HistoryPanel"));
    setWindowTitle(QStringLiteral("Clipboard History"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    resize(PanelPlacement::kPanelSize);
}

void HistoryPanel::mousePressEvent(QMouseEvent *event)
{
    // The press is consumed only when the window system accepts the move; otherwise, and for other
    // buttons, the base handler gets it.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove())
        return;
    QWidget::mousePressEvent(event);
}

bool HistoryPanel::isKeyWindow()
{
    return qobject_cast<HistoryPanel *>(QApplication::activeWindow()) != nullptr;
}

} // namespace ferrow
