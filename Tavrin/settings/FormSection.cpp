/*
 * Builds a section as a vertical column: header label, a framed box holding a QFormLayout, then a
 * footer caption. Static helpers make the plain-text labels, captions and non-default buttons that
 * rows use. Header and footer hide while their text is empty, so an unset one takes no space.
 * addFooterWidget inserts widgets just above the footer label. tabStops() collects every
 * descendant that accepts Tab focus.
 */
#include "settings/FormSection.h"

#include "settings/LinkButton.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferrow {

FormSection::FormSection(const QString &header, QWidget *parent)
    : QWidget(parent), m_header(label(header, this)), m_box(new QFrame(this)), m_rows(new QFormLayout),
      m_footer(caption(QString(), this))
{
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_header->setVisible(!header.isEmpty());
    m_footer->hide();

    // m_box is declared as a QWidget; the cast holds because the initializer created it as a
    // QFrame.
    auto *frame = static_cast<QFrame *>(m_box);
    frame->setFrameShape(QFrame::StyledPanel);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Labels stay beside their fields at any pane width, and fields stretch to fill the row.
    m_rows->setRowWrapPolicy(QFormLayout::DontWrapRows);
    frame->setLayout(m_rows);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_header);
    column->addWidget(m_box);
    column->addWidget(m_footer);
}

void FormSection::setHeader(const QString &text)
{
    m_header->setText(text);
    m_header->setVisible(!text.isEmpty());
}

void FormSection::setFooter(const QString &text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

QString FormSection::header() const
{
    return m_header->text();
}

QString FormSection::footer() const
{
    return m_footer->text();
}

void FormSection::addRow(const QString &text, QWidget *field)
{
    // The row label is parented to the box and, like every label here, shows plain text.
    m_rows->addRow(label(text, m_box), field);
}

void FormSection::addRow(QWidget *widget)
{
    m_rows->addRow(widget);
}

void FormSection::addFooterWidget(QWidget *widget)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Inserting at the footer's own index puts each new widget after earlier ones and just above
    // the footer text.
    column->insertWidget(column->indexOf(m_footer), widget);
}

void FormSection::addRow(QLayout *layout)
{
    m_rows->addRow(layout);
}

QLabel *FormSection::label(const QString &text, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    return result;
}

QLabel *FormSection::caption(const QString &text, QWidget *parent)
{
    QLabel *result = label(text, parent);
    result->setWordWrap(true);
    QFont font = result->font();
    // 0.85 of the inherited size: a 13 pt font becomes 11.05 pt.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    result->setFont(font);
    QPalette palette = result->palette();
    // Takes the placeholder colour from the label's own palette, so the caption follows the
    // current theme.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    result->setPalette(palette);
    return result;
}

QPushButton *FormSection::button(const QString &text, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    // Neither auto-default nor default, so pressing Return in a field of the same dialog does not
    // click it.
    result->setAutoDefault(false);
    result->setDefault(false);
    return result;
}

QPushButton *FormSection::linkButton(const QString &text, QWidget *parent)
{
    return new LinkButton(text, parent);
}

QList<QWidget *> FormSection::tabStops() const
{
    QList<QWidget *> stops;
    // findChildren searches all descendants, so controls nested inside other widgets are included;
    // hidden and disabled ones are kept.
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            stops << widget;
    }
    return stops;
}

void FormSection::tint(QWidget *widget, const QColor &color)
{
    // Both roles are set because labels paint with WindowText and buttons with ButtonText.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

} // namespace ferrow
