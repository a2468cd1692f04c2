#pragma once

#include <QAbstractButton>

namespace ferrow {

class PanelContext;

// The card's close button: a cross on a faint circle.
class PreviewCloseButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PreviewCloseButton(PanelContext &context, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PanelContext &m_context;
};

} // namespace ferrow
