#pragma once

#include <QWidget>

class QLineEdit;
class QAbstractButton;

namespace ferrow {

class PanelContext;

// The search box's text field, bound to the model's search text: the prompt counts the
// clips the panel holds, a clear button shows while there is text, the caret comes back
// on every showing of the panel, and Return pastes the selected clip. Off-screen it is a
// plain label with the same content.
class SearchField : public QWidget {
    Q_OBJECT

public:
    explicit SearchField(PanelContext &context, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractButton *clearButton() const { return m_clear; }
    QString prompt() const;
    // Puts the caret in the field (also once the window has taken the keyboard).
    void focusField();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeModelText();
    void refresh();

    PanelContext &m_context;
    QLineEdit *m_edit;
    QAbstractButton *m_clear;
    int m_lastGeneration;
};

} // namespace ferrow
