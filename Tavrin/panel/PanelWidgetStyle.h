#pragma once

#include "Palette.h"

#include <QPalette>

class QWidget;

namespace ferrow {

// Stock Qt widgets inside the panel (scroll bars, the pinboard popover, menus) take the
// panel's colours instead of the desktop's, so a dark panel never shows a light control.
namespace PanelWidgetStyle {

// The panel's colours as a widget palette.
QPalette palette(const Palette &colors);

// A slim scroll bar without arrow buttons: a rounded handle on a clear groove.
QString scrollBarSheet(const Palette &colors);

// Gives `root` the panel's palette and every scroll bar below it the slim look. Run again
// when the scheme changes.
void apply(QWidget *root, const Palette &colors);
// The slim look alone, for the scroll bars of views made after the panel (the preview's).
void styleScrollBars(QWidget *root, const Palette &colors);

// Popups are windows of their own and inherit no palette: give them (and their submenus)
// the panel's.
void applyToPopup(QWidget *popup, const Palette &colors);

} // namespace PanelWidgetStyle

} // namespace ferrow
