/*
 * Builds one guide page as a column. The column holds a 34-pixel symbol tinted with the highlight
 * colour, a larger demi-bold title, a dimmer message and an optional extra widget. A stretch at
 * the bottom keeps them at the top.
 */
#include "settings/OnboardingStep.h"

#include "settings/SymbolIcon.h"
#include "settings/SymbolView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ferrow {

namespace {

// Plain-text format makes markup-like characters in a title or message show as typed, and word
// wrap keeps long texts whole.
QLabel *wrapping(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

OnboardingStep::OnboardingStep(const QString &icon, const QString &title, const QString &message, QWidget *extra,
                               QWidget *parent)
    : QWidget(parent)
{
    auto *symbol = new SymbolView(symbolIcon(icon, palette().color(QPalette::Highlight)), 34, this);
    symbol->setObjectName(QStringLiteral("symbol"));

    QLabel *heading = wrapping(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);

    QLabel *body = wrapping(message, this);
    body->setObjectName(QStringLiteral("message"));
    QPalette palette = body->palette();
    // The message is drawn in the placeholder colour, so it reads lighter than the title.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    body->setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(symbol);
    column->addWidget(heading);
    column->addWidget(body);
    if (extra) {
        // Reparenting gives the page ownership of the extra widget, so it is deleted with the
        // page.
        extra->setParent(this);
        extra->setContentsMargins(0, 4, 0, 0);
        column->addWidget(extra);
    }
    column->addStretch(1);
}

} // namespace ferrow
