#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace ferrow {

// The icon for one of the symbol names the settings use ("gearshape", "key.fill"...):
// the bundled icon, drawn in `tint` (invalid: the application's text colour; the status
// symbols keep their green and orange), else the desktop theme's icon of the same
// meaning, else a standard icon of the style. Never null for a known name.
QIcon symbolIcon(const QString &symbol, const QColor &tint = QColor());

} // namespace ferrow

class QWidget;

namespace ferrow {

// A row of a small symbol and a plain-text label, as a status line shows them; the
// text label is the row's only QLabel with the object name "text".
QWidget *symbolLabel(const QString &symbol, const QString &text, QWidget *parent = nullptr);

} // namespace ferrow
