#pragma once

#include <QPushButton>

namespace ferrow {

// A page's or sheet's primary button: filled with the accent colour, with room around its
// text. Like every form button, Return presses it only where a page binds Return to it.
class ProminentButton : public QPushButton {
    Q_OBJECT

public:
    explicit ProminentButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ferrow
