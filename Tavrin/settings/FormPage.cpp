#include "settings/FormPage.h"

#include "settings/FormSection.h"

#include <QVBoxLayout>

namespace ferrow {

FormPage::FormPage(QWidget *parent) : QScrollArea(parent), m_content(new QWidget), m_column(new QVBoxLayout(m_content))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes from the tab bar straight to the first control, and
    // the area still scrolls to whichever control takes the keys.
    setFocusPolicy(Qt::NoFocus);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(14);
    m_column->addStretch(1);
    setWidget(m_content);
}

QSize FormPage::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return m_content->sizeHint() + QSize(frame, frame);
}

FormSection *FormPage::addSection(FormSection *section)
{
    // Sections stay above the trailing stretch, so the column is top-aligned.
    m_column->insertWidget(m_column->count() - 1, section);
    return section;
}

} // namespace ferrow
