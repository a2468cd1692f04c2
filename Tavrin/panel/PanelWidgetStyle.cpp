/*
 * Turns a Palette into what stock Qt widgets read: a QPalette with every role the panel uses, and
 * a style sheet for slim scroll bars. apply and styleScrollBars set these on a widget tree, and
 * both skip widgets that already match. applyToPopup covers separate popup windows and raises the
 * Base colour for menus.
 */
#include "PanelWidgetStyle.h"

#include <QMenu>
#include <QScrollBar>
#include <QWidget>

namespace ferrow::PanelWidgetStyle {

namespace {

// Popups and fields sit on an opaque colour a little off the panel's base.
QColor raisedBase(const Palette &colors)
{
    return colors.pick(QColor(36, 40, 49), QColor(252, 252, 254));
}

QString rgba(const QColor &color)
{
    // Each channel, alpha included, is written as an integer from 0 to 255.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

QPalette palette(const Palette &colors)
{
    QPalette result;
    const QColor base = raisedBase(colors);
    const QColor text = colors.textPrimary();
    const QColor frame = colors.pick(QColor(62, 67, 78), QColor(200, 203, 210));
    // Active and Inactive get the same colours, so the panel looks the same whether or not its
    // window has focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        result.setColor(group, QPalette::Window, base);
        result.setColor(group, QPalette::WindowText, text);
        result.setColor(group, QPalette::Base, colors.pick(QColor(22, 25, 31), QColor(255, 255, 255)));
        result.setColor(group, QPalette::AlternateBase, colors.tileHover());
        result.setColor(group, QPalette::Text, text);
        result.setColor(group, QPalette::Button, colors.pick(QColor(40, 44, 54), QColor(238, 240, 244)));
        result.setColor(group, QPalette::ButtonText, text);
        result.setColor(group, QPalette::BrightText, Qt::white);
        result.setColor(group, QPalette::Highlight, colors.accent());
        result.setColor(group, QPalette::HighlightedText, Qt::white);
        result.setColor(group, QPalette::PlaceholderText, colors.textTertiary());
        result.setColor(group, QPalette::ToolTipBase, base);
        result.setColor(group, QPalette::ToolTipText, text);
        result.setColor(group, QPalette::Link, colors.accent());
        // All four frame shades come from one frame colour: lighter(130) is 130% brightness and
        // darker(130) is its counterpart.
        result.setColor(group, QPalette::Light, frame.lighter(130));
        result.setColor(group, QPalette::Midlight, frame.lighter(115));
        result.setColor(group, QPalette::Mid, frame);
        result.setColor(group, QPalette::Dark, frame.darker(130));
        result.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 120));
    }
    // Disabled text is tertiary. The roles below copy their Active colour, so disabled controls
    // keep their fills; roles set in neither loop keep QPalette's default for Disabled.
    const QColor disabled = colors.textTertiary();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        result.setColor(QPalette::Disabled, role, disabled);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Mid,
                                           QPalette::PlaceholderText, QPalette::Highlight})
        result.setColor(QPalette::Disabled, role, result.color(QPalette::Active, role));
    return result;
}

QString scrollBarSheet(const Palette &colors)
{
    // The handle is drawn in ink: white in the dark scheme, black in the light one, more opaque on
    // hover.
    const QString handle = rgba(colors.ink(0.28, 0.30));
    const QString hover = rgba(colors.ink(0.42, 0.45));
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 2px 2px; }"
               "QScrollBar::handle { background: %1; border-radius: 3px; }"
               "QScrollBar::handle:vertical { min-height: 28px; margin: 0 1px; }"
               "QScrollBar::handle:horizontal { min-width: 28px; margin: 1px 0; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(handle, hover);
}

void apply(QWidget *root, const Palette &colors)
{
    const QPalette wanted = palette(colors);
    // Compared first, so a repeated call with an unchanged scheme does not send a palette change
    // down the whole tree.
    if (root->palette() != wanted)
        root->setPalette(wanted);
    styleScrollBars(root, colors);
}

void styleScrollBars(QWidget *root, const Palette &colors)
{
    const QString sheet = scrollBarSheet(colors);
    for (QScrollBar *bar : root->findChildren<QScrollBar *>()) {
        // Setting a style sheet re-polishes the bar, so identical sheets are left alone.
        if (bar->styleSheet() != sheet)
            bar->setStyleSheet(sheet);
    }
}

void applyToPopup(QWidget *popup, const Palette &colors)
{
    // Every popup first gets the plain palette. Only menus and submenus then get the copy with the
    // raised Base, so other popups keep the deeper Base for their fields.
    QPalette colours = palette(colors);
    popup->setPalette(colours);
    // Menus fill with the base colour, which for fields is deeper than a popup should be;
    // submenus are windows of their own too.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Base, raisedBase(colors));
    if (qobject_cast<QMenu *>(popup))
        popup->setPalette(colours);
    for (QMenu *submenu : popup->findChildren<QMenu *>())
        submenu->setPalette(colours);
}

} // namespace ferrow::PanelWidgetStyle
