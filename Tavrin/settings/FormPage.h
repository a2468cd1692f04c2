#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace ferrow {

class FormSection;

// A scrolling column of form sections, top-aligned: the body of every settings pane.
class FormPage : public QScrollArea {
    Q_OBJECT
public:
    explicit FormPage(QWidget *parent = nullptr);

    FormSection *addSection(FormSection *section);
    // The content widget, for panes that put more than sections into the column.
    QWidget *content() const { return m_content; }
    QVBoxLayout *column() const { return m_column; }

    // What the column needs to show whole: the window sizes itself from it, and the
    // scroll bar is only for a screen too small.
    QSize sizeHint() const override;

private:
    QWidget *m_content;
    QVBoxLayout *m_column;
};

} // namespace ferrow
