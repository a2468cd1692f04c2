#pragma once

#include <QColor>
#include <QWidget>

namespace ferrow {

class PreviewTextView;

// Code on a rounded panel, padded, in its text view.
class PreviewCodeView : public QWidget {
    Q_OBJECT

public:
    PreviewCodeView(PreviewTextView *text, QColor fill, QWidget *parent = nullptr);

    PreviewTextView *textView() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreviewTextView *m_text;
    QColor m_fill;
};

} // namespace ferrow
