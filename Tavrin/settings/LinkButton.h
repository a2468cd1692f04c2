#pragma once

#include <QPushButton>

namespace ferrow {

// A flat button drawn as a link. Like every form button, Return never presses it; a click
// or Space does. It draws its own ring while it holds the keyboard focus: the platform
// style draws a flat button's focus as part of the frame it leaves out, so a link would
// otherwise take keys without showing it.
class LinkButton : public QPushButton {
    Q_OBJECT

public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ferrow
