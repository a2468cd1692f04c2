/*
 * A small top-level window titled with the brand name and " Settings" that holds one plain-text
 * line; Qt::Window keeps it a separate window even with a parent.
 */
#include "PlaceholderSettingsWindow.h"

#include "store/Brand.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ferrow {

PlaceholderSettingsWindow::PlaceholderSettingsWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(Brand::name() + QStringLiteral(" Settings"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("The Settings window is not part of this build yet."), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    resize(420, 120);
}

} // namespace ferrow
