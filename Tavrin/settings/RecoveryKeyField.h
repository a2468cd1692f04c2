#pragma once

#include <QPlainTextEdit>

namespace ferrow {

// Where a recovery key is typed or pasted: three lines high, in the fixed-width font, with
// Tab moving on rather than typing a tab. It draws a focus ring while it holds the keys, as
// the platform style draws none on a multi-line field, only its caret.
class RecoveryKeyField : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit RecoveryKeyField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace ferrow
